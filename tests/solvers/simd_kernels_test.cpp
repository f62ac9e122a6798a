// The vector kernels against the plain code they stand for: every level
// this processor can run gives the plain pass up's value for every set, bit
// for bit, on instances of every kind, on instances built so that the
// double-precision guard fails (halfway sums, cancellation), and in whole
// enumerations with the same progress reports; eight records evaluated at
// once as one at a time. The portable level (the plain pass, four
// evaluations at a time) runs on every machine; a stage of scripts/test
// runs the whole suite with LEARNSCHED_SIMD=portable.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fast_test_instances.h"
#include "solver_fixture.h"
#include "solvers/cost_table.h"
#include "solvers/fast_enumeration.h"
#include "solvers/kernels.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

using SimdKernels = SolverTest;

std::vector<SimdLevel> supportedLevels()
{
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Avx2, SimdLevel::Avx512})
        if (simdLevelSupported(level)) levels.push_back(level);
    return levels;
}

// The first set whose value differs, or -1.
std::int64_t firstDifference(const std::vector<float>& x, const std::vector<float>& y)
{
    if (x.size() != y.size()) return 0;
    for (std::size_t k = 0; k < x.size(); ++k)
        if (std::bit_cast<std::uint32_t>(x[k]) != std::bit_cast<std::uint32_t>(y[k])) return static_cast<std::int64_t>(k);
    return -1;
}

// Returns the steps the kernels sent back to extended precision.
std::uint64_t expectSamePassUp(const ProblemState& s, const std::string& what)
{
    const auto table = CostTable::build(s, kernelsOf(SimdLevel::Portable));
    if (!table) {
        ADD_FAILURE() << what << ": the fast path does not apply";
        return 0;
    }
    const EnumerationPassUp plain = enumerationPassUp(*table);
    EXPECT_EQ(plain.extendedSteps, 0u);
    std::uint64_t extended = 0;
    for (SimdLevel level : supportedLevels()) {
        const EnumerationPassUp fast = enumerationPassUp(*CostTable::build(s, kernelsOf(level)));
        const std::int64_t k = firstDifference(plain.best, fast.best);
        EXPECT_EQ(k, -1) << what << ", " << simdLevelName(level) << ": set " << k << " plain "
                         << (k >= 0 ? plain.best[static_cast<std::size_t>(k)] : 0.0f) << " kernel "
                         << (k >= 0 ? fast.best[static_cast<std::size_t>(k)] : 0.0f);
        extended += fast.extendedSteps;
    }
    return extended;
}

// Instances built to defeat the double-precision guard.
//
// Whole a's near 2^23, no learning: the sums of three or more jobs lie
// above 2^24, where every odd whole number is halfway between two singles
// and ties go to the even one.
ProblemState halfwayInstance()
{
    ProblemState s;
    s.n = 12;
    for (int j = 0; j < s.n; ++j)
        s.a[j] = static_cast<float>((1 << 23) + 2 * j + 1), s.b[j] = 0.0f, s.e[j] = 1, s.L[j] = 0.0f;
    return s;
}

// Costs of both signs whose running sums come close to zero, so that a
// cost is far larger than the sum it makes.
ProblemState cancellingInstance()
{
    ProblemState s;
    s.n = 12;
    for (int j = 0; j < s.n; ++j) {
        s.a[j] = j % 2 ? 1000.0f + 0.1f * static_cast<float>(j) : -999.95f - 0.1f * static_cast<float>(j);
        s.b[j] = 0.0f, s.e[j] = 1 + j % 3, s.L[j] = 0.0f;
    }
    return s;
}

// Job p's cost 2^24 + 2^-38 needs more bits than a double has: after a job
// q of cost 1 the extended sum lies just above the halfway point 2^24 + 1
// and rounds up to 2^24 + 2, where the double sum would fall on it and go
// to the even 2^24.
ProblemState offByAHalfInstance(int p, int q)
{
    ProblemState s;
    s.n = 6;
    for (int j = 0; j < s.n; ++j) s.a[j] = 100.0f + static_cast<float>(j), s.b[j] = 0.0f, s.e[j] = 1, s.L[j] = 0.0f;
    s.a[p] = 16777216.0f, s.b[p] = -0x1p-38f;
    s.a[q] = 0.0f, s.b[q] = -1.0f, s.L[q] = 1.0f;  // cost E
    return s;
}

TEST_F(SimdKernels, TheLevelInUseIsSupported)
{
    EXPECT_TRUE(simdLevelSupported(kernels().level));
    EXPECT_TRUE(simdLevelSupported(SimdLevel::Portable));
    for (SimdLevel level : supportedLevels()) EXPECT_EQ(kernelsOf(level).level, level);
    // The stage that runs these tests on the portable kernels must get them:
    // in the table in use and in every part that takes it by default.
    const char* asked = std::getenv("LEARNSCHED_SIMD");
    if (asked && std::string(asked) == "portable") {
        EXPECT_EQ(kernels().level, SimdLevel::Portable);
        EXPECT_EQ(&kernels(), &kernelsOf(SimdLevel::Portable));
        EXPECT_EQ(&CostTable::build(problem)->kernels(), &kernelsOf(SimdLevel::Portable));
    }
}

TEST_F(SimdKernels, PassUpAgreesWithThePlainPassOnEveryKind)
{
    std::mt19937 g(20261216);
    for (Kind kind : allKinds())
        for (int n : {3, 4, 9, 14})
            for (int rep = 0; rep < 3; ++rep)
                expectSamePassUp(makeInstance(kind, n, g), kindName(kind) + ", n = " + std::to_string(n));
    // Experience sums too large for the table of eight costs per entry:
    // the kernels gather the costs one by one.
    ProblemState experienced = makeInstance(Kind::Par1, 9, g);
    for (int j = 0; j < experienced.n; ++j) experienced.e[j] = 7000 + j;
    expectSamePassUp(experienced, "experience sums up to 63 036");
    problem.n = 20;
    expectSamePassUp(problem, "the default instance, n = 20");
}

TEST_F(SimdKernels, StepsTheGuardRefusesAreDoneInExtendedPrecision)
{
    // The guard can only refuse where a kernel runs.
    const bool kernels = simdLevelSupported(SimdLevel::Avx2) || simdLevelSupported(SimdLevel::Avx512);
    EXPECT_EQ(expectSamePassUp(halfwayInstance(), "sums halfway between singles") > 0, kernels);
    EXPECT_EQ(expectSamePassUp(cancellingInstance(), "cancelling costs") > 0, kernels);
    // Once with p, q among the jobs the kernels take eight sets at a time,
    // once among those they take in turn.
    for (const auto& [p, q] : {std::pair{3, 4}, std::pair{0, 1}}) {
        const std::string what =
            "extended sum just above a halfway point, jobs " + std::to_string(p) + " and " + std::to_string(q);
        EXPECT_EQ(expectSamePassUp(offByAHalfInstance(p, q), what) > 0, kernels);
    }
}

// Eight and sixteen records at once against one at a time: permutations,
// sequences that repeat jobs (their experience sums can pass the table's
// end), on instances of every kind, on those built to defeat the guard and
// on some whose e_j are all alike.
TEST_F(SimdKernels, EightAndSixteenRecordsAtOnceAsOneAtATime)
{
    std::mt19937 g(88);
    std::vector<ProblemState> instances;
    for (Kind kind : allKinds())
        for (int n : {2, 7, 13, 20}) instances.push_back(makeInstance(kind, n, g));
    instances.push_back(halfwayInstance());
    instances.push_back(cancellingInstance());
    instances.push_back(offByAHalfInstance(0, 1));
    // Every e_j alike (the costs then looked up by slot): the default
    // instance, and drawn ones with e = 3 on either side of 16 jobs.
    problem.n = 20;
    instances.push_back(problem);
    for (int n : {15, 17, 20}) {
        ProblemState same = makeInstance(allKinds().front(), n, g);
        for (int j = 0; j < n; ++j) same.e[j] = 3;
        instances.push_back(same);
    }

    int compared = 0;
    for (const ProblemState& s : instances) {
        if (!fastPathsApply(s)) continue;
        for (SimdLevel level : supportedLevels()) {
            const auto table = CostTable::build(s, kernelsOf(level));
            for (int rep = 0; rep < 40; ++rep) {
                Individual records[16];
                const Individual* pointers[16];
                for (int k = 0; k < 16; ++k) {
                    Genes& genes = records[k].genes;
                    for (int j = 0; j < s.n; ++j) genes[j] = static_cast<std::int8_t>(j);
                    std::shuffle(genes.begin(), genes.begin() + s.n, g);
                    if (rep % 2)  // repeats, up to every slot the same job
                        for (int j = 0; j < s.n; ++j)
                            if (g() % 3u == 0) genes[j] = genes[g() % static_cast<unsigned>(s.n)];
                    if (rep == 39) std::fill(genes.begin(), genes.begin() + s.n, static_cast<std::int8_t>(s.n - 1));
                    records[k].cmax = -1.0f;
                    pointers[k] = &records[k];
                }
                // (Case 39 puts one job in every slot: its experience sums
                // pass the table's end unless its e_j is the smallest.)
                float eight[8], sixteen[16];
                table->evaluateEight(pointers, eight);
                table->evaluateSixteen(pointers, sixteen);
                for (int k = 0; k < 16; ++k) {
                    const float one = table->evaluateIndividual(records[k]);
                    if (k < 8) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(eight[k]), std::bit_cast<std::uint32_t>(one))
                            << simdLevelName(level) << ", n = " << s.n << ", case " << rep << ", record " << k;
                    }
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(sixteen[k]), std::bit_cast<std::uint32_t>(one))
                        << simdLevelName(level) << ", n = " << s.n << ", case " << rep << ", record " << k
                        << " of sixteen";
                }
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 1500);
}

TEST_F(SimdKernels, WholeEnumerationsAndTheirProgressAreTheSameAtEveryLevel)
{
    std::mt19937 g(7);
    std::vector<ProblemState> instances{makeInstance(Kind::Par2, 16, g), makeInstance(Kind::ManyTies, 16, g)};
    problem.n = 20;
    instances.push_back(problem);
    for (const ProblemState& s : instances) {
        const auto table = CostTable::build(s, kernelsOf(SimdLevel::Portable));
        ASSERT_TRUE(table.has_value());
        std::vector<std::int64_t> plainReports;
        const FastEnumerationResult plain =
            enumerateBySets(*table, [&](std::int64_t d, std::int64_t) { return plainReports.push_back(d), true; });
        for (SimdLevel level : supportedLevels()) {
            std::vector<std::int64_t> reports;
            const FastEnumerationResult fast = enumerateBySets(
                *CostTable::build(s, kernelsOf(level)),
                [&](std::int64_t d, std::int64_t) { return reports.push_back(d), true; });
            EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.best), std::bit_cast<std::uint32_t>(plain.best))
                << simdLevelName(level) << ", n = " << s.n;
            EXPECT_EQ(fast.order, plain.order) << simdLevelName(level) << ", n = " << s.n;
            EXPECT_EQ(reports, plainReports) << simdLevelName(level) << ", n = " << s.n;
        }
    }
}

}  // namespace
