// The initial walk, 64 records at a time with each kernel, against the
// reference walk; the sparse pass down of the enumeration against the pass
// over every set; and two different fast runs on two threads at once
// against the same runs alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fast_test_instances.h"
#include "solver_fixture.h"
#include "solvers/cost_table.h"
#include "solvers/fast_enumeration.h"
#include "solvers/fast_walk.h"
#include "solvers/genetic.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

using FastWalk = SolverTest;

// What a walk leaves: the records, the stream, both shared sequences (all
// 20 slots), and whether it was cancelled.
struct WalkOutcome {
    std::vector<Individual> records;
    std::uint32_t random = 0;
    JobSequence bestSeq{}, workSeq{};
    bool cancelled = false;
};

template <typename Walk>
WalkOutcome walk(ProblemState s, std::uint32_t state, std::size_t size, bool table, int cancelFrom, Walk&& build)
{
    const std::optional<CostTable> costs = table ? CostTable::build(s) : std::nullopt;
    const Evaluator evaluate(s, costs ? &*costs : nullptr);
    RandomStream random(state);
    WalkOutcome r;
    // Filled with a pattern that every record must overwrite.
    r.records.assign(size, Individual{});
    for (Individual& record : r.records) {
        record.genes.fill(std::int8_t{0x55});
        record.cmax = -7.0f;
    }
    RecordingOutput out;
    out.cancelFromProgressCall = cancelFrom;
    ProgressGate gate(&out);
    try {
        build(s, random, std::span<Individual>(r.records), evaluate, cancelFrom >= 0 ? &gate : nullptr);
    } catch (const CommandCancelled&) {
        r.cancelled = true;
    }
    r.random = random.state();
    r.bestSeq = s.bestSeq;
    r.workSeq = s.workSeq;
    return r;
}

void expectSameWalk(const ProblemState& s, std::uint32_t state, std::size_t size, bool table, int cancelFrom,
                    const std::string& what)
{
    const WalkOutcome reference = walk(s, state, size, table, cancelFrom,
                                       [](auto&&... args) { buildInitialPopulation(args...); });
    // Every kernel this processor can run.
    for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Avx2, SimdLevel::Avx512}) {
        if (!simdLevelSupported(level)) continue;
        const WalkOutcome fast = walk(s, state, size, table, cancelFrom, [level](auto&&... args) {
            buildInitialPopulationFast(args..., kernelsOf(level));
        });
        const std::string at = what + ", " + simdLevelName(level);
        EXPECT_TRUE(sameRecords(reference.records, fast.records)) << at;
        EXPECT_EQ(reference.random, fast.random) << at;
        EXPECT_EQ(reference.bestSeq, fast.bestSeq) << at;
        EXPECT_EQ(reference.workSeq, fast.workSeq) << at;
        EXPECT_EQ(reference.cancelled, fast.cancelled) << at;
    }
}

// A start for the shared sequences other than the identity: a permutation
// of 0..n-1 in the first n slots, and junk the walk must leave alone after.
void scramble(ProblemState& s, std::mt19937& g)
{
    std::shuffle(s.bestSeq.begin(), s.bestSeq.begin() + s.n, g);
    for (int j = s.n; j < kMaxJobs; ++j) s.bestSeq[j] = static_cast<std::int16_t>(g() % 300u) - 150;
    for (int j = 0; j < kMaxJobs; ++j) s.workSeq[j] = static_cast<std::int16_t>(g() % 300u) - 150;
}

}  // namespace

// Every n from 2 to 20 (the walk's acceptance differs for odd and even n),
// every kind of instance, random start states and start sequences, with the
// reference evaluation and with the table.
TEST_F(FastWalk, SameRecordsDrawsAndSequencesAsTheReferenceWalk)
{
    std::mt19937 g(1313);
    int compared = 0;
    for (int n = 2; n <= 20; ++n) {
        for (Kind kind : allKinds()) {
            if ((n % 3 != 0) && kind != Kind::Par1 && kind != Kind::AllIdentical) continue;
            ProblemState s = makeInstance(kind, n, g);
            if (g() % 2u) scramble(s, g);
            const std::uint32_t state = g();
            const std::size_t size = 1 + g() % 40u;
            const std::string what = kindName(kind) + ", n = " + std::to_string(n);
            expectSameWalk(s, state, size, false, -1, what + ", reference evaluation");
            if (fastPathsApply(s)) expectSameWalk(s, state, size, true, -1, what + ", table");
            ++compared;
        }
    }
    EXPECT_GE(compared, 60);

    // The start state of a fresh process, and a population past a progress
    // check, on the default instance.
    problem.n = 20;
    expectSameWalk(problem, kRandomStartState, 3000, true, -1, "default instance, 3000 records");
    // Whole blocks of 64 and one record past them.
    expectSameWalk(problem, 12345u, 128, true, -1, "two whole blocks");
    expectSameWalk(problem, 12345u, 129, false, -1, "two blocks and one record");

    // A not-a-number cmax: the walk never compares one.
    ProblemState nan = problem;
    nan.a[3] = std::numeric_limits<float>::quiet_NaN();
    expectSameWalk(nan, kRandomStartState, 50, false, -1, "a not-a-number a_3");
}

// A cancel at a progress check leaves the stream, the sequences and the
// records built so far exactly as the reference walk leaves them.
TEST_F(FastWalk, StopsWhereTheReferenceWalkStops)
{
    problem.n = 20;
    for (int cancelFrom : {0, 1, 2}) {
        expectSameWalk(problem, kRandomStartState, 2500, true, cancelFrom,
                       "cancel after progress call " + std::to_string(cancelFrom));
    }
}

// The sparse pass down against the pass over every set: kinds with few and
// with very many optimal orders, up to 16 jobs, where the exhaustive search
// is out of reach; and the sparse pass falls back to the dense one where
// ties put too many sets on optimal orders.
TEST_F(FastWalk, SparsePassDownGivesTheDensePassesOrder)
{
    std::mt19937 g(2020);
    for (Kind kind : allKinds()) {
        for (int n : {6, 12, 16}) {
            const ProblemState s = makeInstance(kind, n, g);
            const auto table = CostTable::build(s);
            if (!table) continue;
            const FastEnumerationResult sparse = enumerateBySets(*table);
            const FastEnumerationResult dense = enumerateBySets(*table, {}, 0);
            const std::string what = kindName(kind) + ", n = " + std::to_string(n);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(sparse.best), std::bit_cast<std::uint32_t>(dense.best)) << what;
            EXPECT_EQ(sparse.order, dense.order) << what;
        }
    }
}

// Two different runs at once on two threads, each with its own stream and
// record, give exactly what each gives alone: no part keeps scratch state
// between runs or threads.
// ctest-labels: threads
TEST_F(FastWalk, TwoRunsOnTwoThreadsMatchTheRunsAlone)
{
    std::mt19937 g(77);
    ProblemState first = makeInstance(Kind::Par1, 20, g);
    first.populationSize = 6000;
    first.parentPoolSize = 1200;
    first.generationCount = 6;
    ProblemState second = makeInstance(Kind::ManyTies, 13, g);
    second.populationSize = 9000;
    second.parentPoolSize = 1000;
    second.generationCount = 8;
    second.pmxStart = 3;
    second.pmxEnd = 5;
    ASSERT_TRUE(fastPathsApply(first) && fastPathsApply(second));

    struct Outcome {
        std::vector<Individual> population;
        std::uint32_t random = 0;
        JobSequence bestSeq{};
        FastEnumerationResult optimum{};
    };
    auto run = [](ProblemState s, std::uint32_t state) {
        Outcome o;
        const auto table = CostTable::build(s);
        const Evaluator evaluate(s, &*table);
        RandomStream random(state);
        DiscardOutput out;
        resetSequences(s);
        runGeneticAlgorithm(s, random, MillisecondClock(), evaluate, GeneticParts::production(), out,
                            [&](std::int32_t generation, std::span<const Individual> records) {
                                if (generation == s.generationCount) o.population.assign(records.begin(), records.end());
                            });
        o.random = random.state();
        o.bestSeq = s.bestSeq;
        o.optimum = enumerateBySets(*table);
        return o;
    };
    const Outcome firstAlone = run(first, 11u);
    const Outcome secondAlone = run(second, 4242u);
    Outcome firstTogether, secondTogether;
    std::thread a([&] { firstTogether = run(first, 11u); });
    std::thread b([&] { secondTogether = run(second, 4242u); });
    a.join();
    b.join();
    EXPECT_TRUE(sameRecords(firstAlone.population, firstTogether.population));
    EXPECT_TRUE(sameRecords(secondAlone.population, secondTogether.population));
    EXPECT_EQ(firstAlone.random, firstTogether.random);
    EXPECT_EQ(secondAlone.random, secondTogether.random);
    EXPECT_EQ(firstAlone.bestSeq, firstTogether.bestSeq);
    EXPECT_EQ(secondAlone.bestSeq, secondTogether.bestSeq);
    EXPECT_EQ(firstAlone.optimum.order, firstTogether.optimum.order);
    EXPECT_EQ(secondAlone.optimum.order, secondTogether.optimum.order);
}
