// The cost table: when it applies, and that an evaluation through it has
// the bits of the direct evaluation for every index width, permutations and
// repaired children with a repeated job alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fast_test_instances.h"
#include "model/evaluation.h"
#include "model/power.h"
#include "solver_fixture.h"
#include "solvers/cost_table.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

using FastCostTable = SolverTest;

// Equality of bits is stricter than == on floats: 0.0 and -0.0 differ here, and a not-a-number
// equals itself if its bits match.
std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

struct PredicateCase {
    const char* name;
    // Applied to a fresh default problem of 10 jobs, so cases cannot affect one another. The
    // lambdas must stay captureless to convert to this function pointer.
    void (*change)(ProblemState&);
    bool applies;
};

// Several entries sit on either side of a limit. With 10 jobs, an e of limit / 10 keeps 10 * e
// within the table, and one more exceeds it. For L = 400 the experience reaches at least 10, and
// 10^400 is beyond a double, which b = 0 does not excuse; with L = -400 the powers only shrink
// towards zero.
const PredicateCase kPredicateCases[] = {
    {"default instance", [](ProblemState&) {}, true},
    {"default instance with 20 jobs", [](ProblemState& s) { s.n = 20; }, true},
    {"e of job 3 is 0", [](ProblemState& s) { s.e[3] = 0; }, false},
    {"e of the last job is -1", [](ProblemState& s) { s.e[9] = -1; }, false},
    {"e = 0 for a job beyond n", [](ProblemState& s) { s.e[10] = 0; }, true},
    {"e = 99 everywhere, 20 jobs", [](ProblemState& s) { s.n = 20; s.e.fill(99); }, true},
    {"e so large that n * max e exceeds the table",
     [](ProblemState& s) { s.e[0] = kCostTableMaxExperience / 10 + 1; }, false},
    {"e exactly at the table's limit", [](ProblemState& s) { s.e[0] = kCostTableMaxExperience / 10; }, true},
    {"a is not a number", [](ProblemState& s) { s.a[2] = std::numeric_limits<float>::quiet_NaN(); }, false},
    {"b is infinite", [](ProblemState& s) { s.b[2] = std::numeric_limits<float>::infinity(); }, false},
    {"L is not a number", [](ProblemState& s) { s.L[0] = std::numeric_limits<float>::quiet_NaN(); }, false},
    {"E^L beyond double precision", [](ProblemState& s) { s.L[0] = 400.0f; s.b[0] = 0.0f; }, false},
    {"large negative L", [](ProblemState& s) { s.L[0] = -400.0f; }, true},
    {"sums could overflow single precision", [](ProblemState& s) { s.a[0] = 1e37f; }, false},
    {"large a that cannot overflow", [](ProblemState& s) { s.a[0] = 1e36f; s.a[1] = -1e36f; }, true},
    {"b * E^L could overflow", [](ProblemState& s) { s.L[0] = 30.0f; s.b[0] = 1.0f; s.e[0] = 20; }, false},
    {"no jobs", [](ProblemState& s) { s.n = 0; }, false},
};

TEST_F(FastCostTable, AppliesOnlyWhereNothingCanBeReportedOrRaised)
{
    for (const PredicateCase& c : kPredicateCases) {
        ProblemState s;
        c.change(s);
        EXPECT_EQ(fastPathsApply(s), c.applies) << c.name;
        // The predicate and build must agree, so that a caller may test either one.
        EXPECT_EQ(CostTable::build(s).has_value(), c.applies) << c.name;
    }
}

// Random orders of every kind of instance, and extreme instances just inside
// the rule, through all three index widths.
TEST_F(FastCostTable, EvaluationHasTheBitsOfTheDirectEvaluation)
{
    std::vector<std::string> reports;
    session.powReporter = [&](const std::string& t) { reports.push_back(t); };
    // One generator feeds both the instances and the shuffles, so adding a draw anywhere changes
    // all that follow.
    std::mt19937 g(20240611);
    std::vector<ProblemState> instances;
    for (Kind kind : allKinds())
        for (int n : {6, 10, 13, 20}) instances.push_back(makeInstance(kind, n, g));
    // With e = 99 in 20 slots the experience reaches 1980. Job 2 then costs up to 1e25 * 1980^2,
    // about 3.9e31, still within a float. The other changes cover a negative fractional exponent,
    // a zero factor and a zero exponent.
    ProblemState extreme;
    extreme.n = 20;
    extreme.a[0] = 4e36f, extreme.a[1] = -4e36f, extreme.b[2] = 1e25f, extreme.L[2] = 2.0f;
    extreme.e.fill(99), extreme.L[3] = -3.5f, extreme.b[4] = 0.0f, extreme.L[5] = 0.0f;
    instances.push_back(extreme);

    int compared = 0;
    for (const ProblemState& s : instances) {
        // The direct evaluators read the instance through the session, so it must match the one
        // the table is built from.
        problem = s;
        const auto table = CostTable::build(s);
        ASSERT_TRUE(table.has_value());
        const int n = s.n;
        for (int trial = 0; trial < 300; ++trial) {
            JobSequence seq = identitySequence<JobSequence>();
            std::shuffle(seq.begin(), seq.begin() + n, g);
            if (trial % 3 == 0) {
                // A repaired child may hold a job twice: the sums then go
                // above the permutations' total.
                for (int v = 0; v < n; ++v)
                    if (g() % 4u == 0) seq[v] = static_cast<std::int16_t>(g() % static_cast<unsigned>(n));
            }
            // Trial 1 is not a multiple of 3, so this never overwrites a child made above.
            if (trial == 1) {
                // The job with the largest e in every slot: the largest sum
                // there is, beyond the permutations' total.
                const auto largest = std::max_element(s.e.begin(), s.e.begin() + n) - s.e.begin();
                for (int v = 0; v < n; ++v) seq[v] = static_cast<std::int16_t>(largest);
            }
            Individual ind;
            HeuristicOrder seq32{};
            // Job indices are below kMaxJobs and fit the narrowest type, so all three hold the
            // same order. The slots beyond n are copied too and keep their identity values.
            for (int v = 0; v < kMaxJobs; ++v) {
                ind.genes[v] = static_cast<std::int8_t>(seq[v]);
                seq32[v] = seq[v];
            }
            const std::uint32_t direct = bitsOf(evaluateSequence(session, seq));
            ASSERT_EQ(bitsOf(table->evaluateSequence(seq)), direct);
            ASSERT_EQ(bitsOf(table->evaluateIndividual(ind)), bitsOf(evaluateIndividual(session, ind)));
            ASSERT_EQ(bitsOf(table->evaluateHeuristicOrder(seq32)), bitsOf(evaluateHeuristicOrder(session, seq32)));
            ++compared;
        }
    }
    // Guards against a pass in which the loops compared nothing.
    EXPECT_EQ(compared, 300 * static_cast<int>(instances.size()));
    // The message is evaluated only on failure, when there is a report, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(FastCostTable, WorkedValuesOfTheDefaultInstance)
{
    struct Case {
        int n;
        JobSequence seq;
        float cmax;
    };
    const Case cases[] = {
        {10, identitySequence<JobSequence>(), 4591.52099609375f},
        {10, sequenceOf<JobSequence>({7, 1, 3, 4, 9, 2, 5, 0, 8, 6}), 4591.509765625f},
        {20, identitySequence<JobSequence>(), 8063.04248046875f},
    };
    for (const Case& c : cases) {
        problem.n = c.n;
        // Rebuilt for each case, because the table depends on the job count.
        const auto table = CostTable::build(problem);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(bitsOf(table->evaluateSequence(c.seq)), bitsOf(c.cmax)) << c.n;
    }
}

TEST_F(FastCostTable, OneSlotIsTheStepOfTheTable)
{
    problem.n = 6;
    problem.e = {3, 1, 4, 1, 5, 9};
    const auto table = CostTable::build(problem);
    ASSERT_TRUE(table.has_value());
    // 3 + 1 + 4 + 1 + 5 + 9 = 23 is where a permutation ends.
    EXPECT_EQ(table->totalExperience(), 23);
    // Six slots all holding the job with e = 9 give 6 * 9 = 54, the most that repeated jobs can
    // reach.
    EXPECT_EQ(table->maxExperience(), 54);
    // Job 4 alone: E = 5, and the sum after it is a - b * 5^L stored once.
    const long double expected = static_cast<long double>(problem.a[4]) -
                                 learnsched::pow(5.0, static_cast<double>(problem.L[4]), nullptr) * static_cast<long double>(problem.b[4]);
    // The first argument is the experience including the job itself, the second the job. The
    // comparison is exact in long double, before any rounding to float.
    EXPECT_EQ(table->cost(5, 4), expected);
    JobSequence seq = sequenceOf<JobSequence>({4, 0, 1, 2, 3, 5});
    // Shortens only the direct evaluation, which now stops after job 4 in slot 0. The table was
    // built for six jobs and is still used as such.
    problem.n = 1;
    // From a sum of zero, one step must round to float just as the direct evaluation does.
    EXPECT_EQ(bitsOf(table->step(0.0f, 5, 4)), bitsOf(evaluateSequence(session, seq)));
}

}  // namespace
