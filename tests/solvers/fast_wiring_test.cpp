// The commands take the fast paths where they apply; these tests run the
// same instance and random state through the fast and the reference
// parts and demand the same records, results and shared sequences.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <cstring>
#include <random>
#include <vector>

#include "fast_test_instances.h"
#include "solver_fixture.h"
#include "solvers/compute.h"
#include "solvers/cost_table.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/fast_enumeration.h"
#include "solvers/genetic.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {
// Overload for records of which only the first n genes count: genes from slot n on may differ
// unnoticed. The populations must agree in size and in order, since record i is compared only with
// record i. The caller keeps n within the gene array.
bool sameRecords(const std::vector<Individual>& x, const std::vector<Individual>& y, int n)
{
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Compared as bytes, not with ==, so 0.0f and -0.0f count as different and a not-a-number
        // equals another with the same bits.
        if (std::memcmp(&x[i].cmax, &y[i].cmax, sizeof(float)) != 0) return false;
        for (int j = 0; j < n; ++j)
            if (x[i].genes[j] != y[i].genes[j]) return false;
    }
    return true;
}

// The one production pipeline, with the fast parts or with the reference
// parts, on the instance from the start state; the final population kept.
std::vector<Individual> runPipeline(const ProblemState& instance, GeneticParts parts, ComputeResult* result,
                                    std::uint32_t* randomAfter, const CostTable* built = nullptr)
{
    // The run works on a copy, so the sequences and settings it changes do not leak into the next
    // run on the same instance.
    ProblemState s = instance;
    RandomStream random;
    RecordingOutput out;
    std::vector<Individual> population;
    *result = computeOn(s, random, MillisecondClock(), out, parts, [&](std::int32_t generation, std::span<const Individual> records) {
        // The span is copied out here because the records go on living in the pipeline's own
        // storage. If the last generation is never reported, the result stays empty.
        if (generation == s.generationCount) population.assign(records.begin(), records.end());
    }, built);
    *randomAfter = random.state();
    return population;
}
}  // namespace

struct FastWiring : SolverTest {};

TEST_F(FastWiring, GeneticRunAndDescentMatchTheLiteralPieces)
{
    // One generator feeds all instances in turn, so adding a kind or a size changes every instance
    // drawn after it.
    std::mt19937 g(7);
    int compared = 0;
    for (Kind kind : allKinds()) {
        for (int n : {6, 10, 20}) {
            ProblemState instance = makeInstance(kind, n, g);
            instance.populationSize = 300;
            instance.parentPoolSize = 60;
            instance.generationCount = 4;
            // The two settings follow n: 2 and 4 for 6 jobs, 4 and 6 for 10, 9 and 11 for 20.
            instance.pmxStart = n / 2 - 1;
            instance.pmxEnd = n / 2 + 1;
            instance.mutationThreshold = 100;
            if (!fastPathsApply(instance)) continue;
            ComputeResult literalRun, fastRun;
            // The two states start out different, so they can only compare equal below if the runs
            // have written them.
            std::uint32_t literalState = 0, fastState = 1;
            const auto literal = runPipeline(instance, GeneticParts::reference(), &literalRun, &literalState);
            const auto fast = runPipeline(instance, GeneticParts::production(), &fastRun, &fastState);
            EXPECT_EQ(fastState, literalState);
            // Without this, two populations that were never captured would both be empty and pass
            // as equal.
            ASSERT_EQ(literal.size(), static_cast<std::size_t>(instance.populationSize));
            EXPECT_TRUE(sameRecords(literal, fast, n)) << kindName(kind) << " n=" << n;
            const DescentResult& literalDescent = literalRun.descent;
            const DescentResult& fastDescent = fastRun.descent;
            EXPECT_EQ(std::memcmp(&literalDescent.value, &fastDescent.value, sizeof(float)), 0);
            EXPECT_EQ(firstN(literalDescent.seq, n), firstN(fastDescent.seq, n));
            ++compared;
        }
    }
    // Ten kinds at three sizes make 30 instances; at most five may be skipped before the test
    // counts as having proved too little.
    EXPECT_GE(compared, 25);
}

// The lab hands every run on an instance the one table built for it; a
// table built for other jobs, one bit apart, must not be taken.
TEST_F(FastWiring, ATableBuiltBeforehandServesOnlyTheJobsItWasBuiltFor)
{
    std::mt19937 g(13);
    int compared = 0;
    for (Kind kind : allKinds()) {
        ProblemState instance = makeInstance(kind, 20, g);
        instance.populationSize = 300;
        instance.parentPoolSize = 60;
        instance.generationCount = 4;
        instance.pmxStart = 9;
        instance.pmxEnd = 11;
        instance.mutationThreshold = 100;
        if (!fastPathsApply(instance)) continue;
        const std::optional<CostTable> own = CostTable::build(instance);
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->builtFor(instance, kernels()));
        for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Avx2, SimdLevel::Avx512}) {
            if (!simdLevelSupported(level)) continue;
            // A table also belongs to the kernels it was built with. Kernel sets are told apart by
            // address, so the answer is yes only for the level whose set is the very object
            // kernels() returns.
            EXPECT_EQ(own->builtFor(instance, kernelsOf(level)), &kernelsOf(level) == &kernels()) << simdLevelName(level);
        }
        // The next larger float, for values below 1e30: 8.0f moves by 2^-20, and 0.0f becomes the
        // smallest subnormal.
        auto nextUp = [](float x) { return std::nextafter(x, 1e30f); };
        const std::vector<std::pair<const char*, ProblemState>> others = [&] {
            // Five copies of the instance, each then changed in one field only. The changed jobs
            // include the first and the last, so a check that skips a field or stops before job 19
            // is caught.
            std::vector<std::pair<const char*, ProblemState>> o(5, {"", instance});
            o[0].first = "a", o[0].second.a[7] = nextUp(instance.a[7]);
            o[1].first = "b", o[1].second.b[19] = nextUp(instance.b[19]);
            o[2].first = "L", o[2].second.L[0] = nextUp(instance.L[0]);
            o[3].first = "e", o[3].second.e[3] = instance.e[3] + 1;
            o[4].first = "n", o[4].second.n = 19;
            return o;
        }();
        ComputeResult ownRun;
        std::uint32_t ownState = 0;
        // The baseline is given no table, so both runs that are handed one below are measured
        // against it.
        const auto withOwn = runPipeline(instance, GeneticParts::production(), &ownRun, &ownState);
        for (const auto& [field, other] : others) {
            const std::optional<CostTable> foreign = CostTable::build(other);
            // Must hold before the loop below dereferences the table.
            ASSERT_TRUE(foreign) << field;
            EXPECT_FALSE(foreign->builtFor(instance, kernels())) << field;
            // Handing over the foreign table must change nothing in the outcome, just as handing
            // over the right one must not.
            for (const CostTable* built : {&*own, &*foreign}) {
                ComputeResult run;
                std::uint32_t state = 1;
                const auto population = runPipeline(instance, GeneticParts::production(), &run, &state, built);
                EXPECT_EQ(state, ownState);
                EXPECT_TRUE(sameRecords(population, withOwn, 20)) << kindName(kind) << " " << field;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(run.descent.value), std::bit_cast<std::uint32_t>(ownRun.descent.value));
                EXPECT_EQ(firstN(run.descent.seq, 20), firstN(ownRun.descent.seq, 20));
                ++compared;
            }
        }
    }
    // Each kind that is not skipped adds ten comparisons, five altered fields times two tables, so
    // at least two kinds must get this far.
    EXPECT_GE(compared, 20);
}

TEST_F(FastWiring, EnumerationCommandTakesTheFastPathWithTheSameResult)
{
    std::mt19937 g(11);
    for (Kind kind : allKinds()) {
        // Small sizes, because the reference search goes through the orders one by one: 8 jobs
        // already have 40320.
        for (int n : {6, 7, 8}) {
            const ProblemState instance = makeInstance(kind, n, g);
            if (!fastEnumerationApplies(instance)) continue;
            problem = instance;
            RecordingOutput literalOut;
            const EnumerationResult literal = enumerateReference(problem, session.clock, literalOut, nullptr);
            // Set afresh, so the command does not start from the sequences the reference search
            // left behind.
            problem = instance;
            RecordingOutput commandOut;
            enumerationCommand(session, commandOut);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(commandOut.enumeration.value), std::bit_cast<std::uint32_t>(literal.value))
                << kindName(kind);
            EXPECT_EQ(firstNOf(commandOut.enumeration.order, n), firstNOf(literal.order, n)) << kindName(kind);
            EXPECT_EQ(firstNOf(problem.bestSeq, n), firstNOf(literal.order, n));
            // The command did not visit n! orders: it made no progress call
            // counted in orders.
            ASSERT_FALSE(commandOut.progressCalls.empty());
            // The total shows which search ran, since both give the same value and order.
            EXPECT_EQ(commandOut.progressCalls.back().total, fastEnumerationWork(n));
        }
    }
}

TEST_F(FastWiring, EnumerationCommandKeepsTheLiteralSearchWhereReportsCanArise)
{
    problem.n = 6;
    problem.e[0] = 0;  // an experience sum of 0: no table, the literal search and its reports
    problem.L[0] = 0;
    RecordingOutput out;
    enumerationCommand(session, out);
    // The whole list is compared, so a second report would fail the test as well as a missing one.
    EXPECT_EQ(out.reports, std::vector<std::string>{"pow: DOMAIN error"});
    // 720 is 6!, the count of orders, which marks the literal search.
    EXPECT_EQ(out.progressCalls.back().total, 720);
}
