#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "model/errors.h"
#include "model/evaluation.h"
#include "solver_fixture.h"
#include "solvers/fast_crossover.h"
#include "solvers/genetic.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

Individual record(float cmax, int tag)
{
    Individual r{};
    r.cmax = cmax;
    r.genes[0] = static_cast<std::int8_t>(tag);
    r.genes[19] = static_cast<std::int8_t>(-tag);  // beyond n: carried along whole
    return r;
}

std::vector<int> tags(const std::vector<Individual>& records)
{
    std::vector<int> t;
    for (const Individual& r : records) {
        EXPECT_EQ(r.genes[19], -r.genes[0]);
        t.push_back(r.genes[0]);
    }
    return t;
}

bool isPermutation(const Genes& g, int n)
{
    std::vector<int> v(g.begin(), g.begin() + n);
    std::sort(v.begin(), v.end());
    for (int j = 0; j < n; ++j)
        if (v[j] != j) return false;
    return true;
}

TEST_F(SolverTest, SortPutsTiesRightOfThePivot)
{
    enum { P = 1, A, B, Q };
    struct Case {
        std::vector<float> cmax;
        std::vector<int> tag;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{4, 5, 5, 1}, {P, A, B, Q}, {Q, P, B, A}},                    // the scheme's own tie order
        {{1, 2, 2, 3, 3, 3}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},  // sorted, ties included: unchanged
        {{7, 7, 7, 7, 7}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},           // all equal: unchanged
        {{3, 2, 1}, {1, 2, 3}, {3, 2, 1}},
        {{9}, {1}, {1}},
    };
    for (const Case& c : cases) {
        std::vector<Individual> records;
        for (std::size_t k = 0; k < c.cmax.size(); ++k) records.push_back(record(c.cmax[k], c.tag[k]));
        sortPopulation(records, 0, static_cast<std::int32_t>(records.size()) - 1);
        EXPECT_EQ(tags(records), c.expected);
    }
}

TEST_F(SolverTest, SortLeavesEverythingOutsideItsRange)
{
    std::vector<Individual> records = {record(9, 1), record(8, 2), record(7, 3), record(6, 4), record(5, 5)};
    sortPopulation(records, 1, 3);
    EXPECT_EQ(tags(records), (std::vector<int>{1, 4, 3, 2, 5}));
    sortPopulation(records, 3, 2);  // lo > hi
    sortPopulation(records, 4, 4);  // one record
    EXPECT_EQ(tags(records), (std::vector<int>{1, 4, 3, 2, 5}));
}

TEST_F(SolverTest, SortingANotANumberIsAnInvalidOperation)
{
    std::vector<Individual> records = {record(2, 1), record(std::numeric_limits<float>::quiet_NaN(), 2)};
    try {
        sortPopulation(records, 0, 1);
        FAIL() << "no error";
    } catch (const FloatError& e) {
        EXPECT_EQ(e.kind(), FloatErrorKind::InvalidOperation);
    }
}

// A sorted range makes every partition split off one record. Run on a
// thread with a 64 KiB stack, a sort that nested once per record would
// overflow it long before the end.
TEST_F(SolverTest, SortedRangeDoesNotNestOnTheCallStack)
{
    struct Job {
        std::vector<Individual> records;
        static void* run(void* arg)
        {
            auto* job = static_cast<Job*>(arg);
            sortPopulation(job->records, 0, static_cast<std::int32_t>(job->records.size()) - 1);
            return nullptr;
        }
    } job;
    const int count = 30000;
    for (int k = 0; k < count; ++k) {
        Individual r{};
        r.cmax = static_cast<float>(k / 3);  // ties too
        r.genes[0] = static_cast<std::int8_t>(k % 100);
        job.records.push_back(r);
    }
    const std::vector<Individual> before = job.records;

    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &Job::run, &job), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);

    for (int k = 0; k < count; ++k) {
        ASSERT_EQ(job.records[k].cmax, before[k].cmax) << k;
        ASSERT_EQ(job.records[k].genes, before[k].genes) << k;
    }
}

TEST_F(SolverTest, SwapIndividualsExchangesWholeRecords)
{
    Individual x = record(1, 5), y = record(2, 6);
    swapIndividuals(x, y);
    EXPECT_EQ(x.cmax, 2);
    EXPECT_EQ(x.genes[0], 6);
    EXPECT_EQ(x.genes[19], -6);
    EXPECT_EQ(y.cmax, 1);
    EXPECT_EQ(y.genes[19], -5);
    swapIndividuals(x, x);
    EXPECT_EQ(x.genes[0], 6);
}

// The walk is replayed with an independent count of the generator: each
// trial exchanges slots i and i+d of the accepted state and is accepted when
// 1 + floor(r(n-1)/32768) > n div 2; a record takes the last trial.
TEST_F(SolverTest, InitialPopulationIsTheBlindWalk)
{
    for (int n : {6, 7, 10}) {
        SolverTest::fresh();
        problem.n = n;
        problem.bestSeq = sequenceOf<JobSequence>({});
        std::vector<Individual> population(40);
        buildInitialPopulation(problem, session.random, population, Evaluator(problem));

        std::uint32_t state = kRandomStartState;
        JobSequence accepted = identitySequence<JobSequence>();
        JobSequence trial{};
        for (const Individual& r : population) {
            for (int d = 1; d < n; ++d) {
                for (int i = 0; i + d < n; ++i) {
                    trial = accepted;
                    std::swap(trial[i], trial[i + d]);
                    const std::int64_t r15 = drawAfter(state);
                    if (1 + r15 * (n - 1) / 32768 > n / 2) accepted = trial;
                }
            }
            ASSERT_EQ(firstN(r.genes, n), firstNOf(trial, n)) << "n = " << n;
            ASSERT_TRUE(isPermutation(r.genes, n));
            for (int j = n; j < kMaxJobs; ++j) ASSERT_EQ(r.genes[j], 0);
            ASSERT_EQ(r.cmax, evaluateIndividual(session, r));
        }
        EXPECT_EQ(randomState(), state);
        EXPECT_EQ(randomState(), advancedState(kRandomStartState, 40 * n * (n - 1) / 2));
        EXPECT_EQ(firstNOf(problem.bestSeq, n), firstNOf(accepted, n));
        EXPECT_EQ(firstNOf(problem.workSeq, n), firstNOf(trial, n));
    }
}

TEST_F(SolverTest, RecordZeroIsItsWalkWithTheEndsExchanged)
{
    problem.n = 6;
    std::vector<Individual> population(1);
    buildInitialPopulation(problem, session.random, population, Evaluator(problem));
    // bestSeq before the last trial, with slots 0 and 5 exchanged, is the
    // genes; bestSeq after it is either that (accepted) or unchanged.
    JobSequence genes16{};
    for (int j = 0; j < 6; ++j) genes16[j] = population[0].genes[j];
    JobSequence unswapped = genes16;
    std::swap(unswapped[0], unswapped[5]);
    const std::vector<int> best = firstNOf(problem.bestSeq, 6);
    EXPECT_TRUE(best == firstNOf(genes16, 6) || best == firstNOf(unswapped, 6));
}

TEST_F(SolverTest, PopulationStorageThatCannotBeHadIsAClearError)
{
    // Raw storage is requested without touching it; a request far beyond
    // the machine is refused by the allocator.
    try {
        Population huge(std::numeric_limits<std::int32_t>::max());
        GTEST_SKIP() << "this machine grants " << huge.size() << " records";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Populacja 2147483647 osobników nie zmieści się w pamięci: system nie przydzielił "
                               "51,6 GB. Zmniejsz początkową liczbę osobników albo zamknij inne programy.");
    }
}

// ----------------------------------------------------------------- evolution

// A population of ten with a pool of 2 breeds one pair per generation: its
// first parent is rank 0, its second parent is always rank 1 (h = 1), and its
// child slots lie in ranks 6..9. The slots and the mutation follow from the
// draws, counted independently here.
struct PairOutcome {
    std::vector<int> child1;
    std::vector<int> child2;
};

PairOutcome breedExample(int n, int pmxStart, int pmxEnd, const std::vector<int>& first,
                         const std::vector<int>& second, int threshold, bool sameSlot)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = n;
    problem.pmxStart = pmxStart;
    problem.pmxEnd = pmxEnd;
    problem.mutationThreshold = threshold;
    problem.populationSize = 10;
    problem.parentPoolSize = 2;

    // A start state whose draws put the two children in distinct slots, or
    // in the same one.
    std::uint32_t start = 1;
    std::int32_t c1 = 0, c2 = 0;
    for (;; ++start) {
        std::uint32_t s = start;
        drawAfter(s);
        c1 = 6 + drawAfter(s) * 4 / 32768;
        c2 = 6 + drawAfter(s) * 4 / 32768;
        if ((c1 == c2) == sameSlot) break;
    }

    std::vector<Individual> population(10);
    for (int j = 0; j < n; ++j) {
        population[0].genes[j] = static_cast<std::int8_t>(first[j]);
        population[1].genes[j] = static_cast<std::int8_t>(second[j]);
    }
    session.random.setState(start);
    breedPair(problem, session.random, population, 0, Evaluator(problem));
    EXPECT_EQ(session.random.state(), advancedState(start, 4));

    EXPECT_EQ(firstN(population[0].genes, n), first) << "a parent changed";
    EXPECT_EQ(firstN(population[1].genes, n), second) << "a parent changed";
    const Individual& child1 = population[c1];
    const Individual& child2 = population[c2];
    EXPECT_EQ(child1.cmax, evaluateIndividual(session, child1));
    EXPECT_EQ(child2.cmax, evaluateIndividual(session, child2));
    return {firstN(child1.genes, n), firstN(child2.genes, n)};
}

struct PmxCase {
    const char* name;
    int n, pmxStart, pmxEnd;
    std::vector<int> first, second;
    int threshold;
    std::vector<int> child1, child2;
};
void PrintTo(const PmxCase& c, std::ostream* os) { *os << c.name; }

class Pmx : public SolverTest, public ::testing::WithParamInterface<PmxCase> {};

INSTANTIATE_TEST_SUITE_P(
    Examples, Pmx,
    ::testing::Values(
        // The 4 at position 4 maps to 3 and then on to 2.
        PmxCase{"MappingChain", 6, 2, 4, {0, 1, 2, 3, 4, 5}, {1, 0, 3, 4, 2, 5}, 0, {0, 1, 3, 4, 2, 5},
                {1, 0, 2, 3, 4, 5}},
        PmxCase{"ConflictsAtBothPositions", 6, 2, 4, {0, 1, 2, 3, 4, 5}, {2, 5, 4, 0, 1, 3}, 0,
                {3, 1, 4, 0, 2, 5}, {4, 5, 2, 3, 1, 0}},
        // One draw mutates both: genes 1,2 of child 1 and n-2,n-1 of child 2.
        PmxCase{"Mutated", 6, 2, 4, {0, 1, 2, 3, 4, 5}, {2, 5, 4, 0, 1, 3}, 1000, {3, 4, 1, 0, 2, 5},
                {4, 5, 2, 3, 0, 1}},
        // No scan before a segment that starts at 0.
        PmxCase{"SegmentAtTheStart", 6, 0, 2, {0, 1, 2, 3, 4, 5}, {2, 3, 0, 1, 4, 5}, 0, {2, 3, 0, 1, 4, 5},
                {0, 1, 2, 3, 4, 5}},
        // A chain back to an earlier segment position is missed: job 1
        // twice, job 0 missing.
        PmxCase{"ThreePositionSegment", 10, 4, 7, {2, 4, 5, 6, 0, 3, 1, 7, 8, 9}, {0, 4, 5, 6, 1, 2, 3, 7, 8, 9},
                0, {1, 4, 5, 6, 1, 2, 3, 7, 8, 9}, {2, 4, 5, 6, 0, 3, 1, 7, 8, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Pmx, ChildrenOfAPair)
{
    const PmxCase& c = GetParam();
    const PairOutcome o = breedExample(c.n, c.pmxStart, c.pmxEnd, c.first, c.second, c.threshold, false);
    EXPECT_EQ(o.child1, c.child1);
    EXPECT_EQ(o.child2, c.child2);
}

// Both slots drawn alike: the record ends up as child 2 alone.
TEST_F(SolverTest, SameSlotLeavesChildTwoAlone)
{
    PairOutcome o = breedExample(6, 2, 4, {0, 1, 2, 3, 4, 5}, {2, 5, 4, 0, 1, 3}, 0, true);
    EXPECT_EQ(o.child2, (std::vector<int>{4, 5, 2, 3, 1, 0}));
    o = breedExample(6, 2, 4, {0, 1, 2, 3, 4, 5}, {1, 0, 3, 4, 2, 5}, 0, true);
    EXPECT_EQ(o.child2, (std::vector<int>{1, 0, 2, 3, 4, 5}));
    // A mutation then applies both exchanges to that one record.
    o = breedExample(6, 2, 4, {0, 1, 2, 3, 4, 5}, {2, 5, 4, 0, 1, 3}, 1000, true);
    EXPECT_EQ(o.child2, (std::vector<int>{4, 2, 5, 3, 0, 1}));
}

TEST_F(SolverTest, RepairScanOverAnEmptyRangeChangesNothing)
{
    problem.pmxStart = 0;
    problem.pmxEnd = 2;
    Individual child{};
    child.genes = sequenceOf<Genes>({1, 1, 1, 1});
    const Genes segment = sequenceOf<Genes>({3, 4});
    repairChild(child.genes, segment, 0, 0, -1, problem.pmxStart, problem.pmxEnd);
    EXPECT_EQ(firstN(child.genes, 4), (std::vector<int>{1, 1, 1, 1}));
    repairChild(child.genes, segment, 0, 2, 3, problem.pmxStart, problem.pmxEnd);
    EXPECT_EQ(firstN(child.genes, 4), (std::vector<int>{1, 1, 3, 3}));
}

// Parents whose segments all hold the same genes need no repair, so each
// child is a copy of its parent; the draws, counted independently, say which
// ranks pair p must take: the second parent from 2p+1..2p+h, the child slots
// from 3P..S-1.
TEST_F(SolverTest, PairsTakeTheirRanksFromTheDraws)
{
    problem.n = 10;
    problem.pmxStart = 4;
    problem.pmxEnd = 6;
    problem.mutationThreshold = 0;
    problem.populationSize = 40;
    problem.parentPoolSize = 9;  // h = 4, children in ranks 27..39
    std::vector<Individual> population(40);
    std::array<int, 8> outer = {0, 1, 2, 3, 6, 7, 8, 9};
    for (Individual& r : population) {
        for (int j = 0; j < 4; ++j) r.genes[j] = static_cast<std::int8_t>(outer[j]);
        r.genes[4] = 4;
        r.genes[5] = 5;
        for (int j = 4; j < 8; ++j) r.genes[j + 2] = static_cast<std::int8_t>(outer[j]);
        r.cmax = evaluateIndividual(session, r);
        std::next_permutation(outer.begin(), outer.end());
    }
    const std::vector<Individual> parents(population.begin(), population.begin() + 27);

    std::uint32_t state = randomState();
    for (int p = 0; p < 4; ++p) {
        const std::int32_t q = 2 * p + 1 + drawAfter(state) * 4 / 32768;
        const std::int32_t c1 = 27 + drawAfter(state) * 13 / 32768;
        const std::int32_t c2 = 27 + drawAfter(state) * 13 / 32768;
        drawAfter(state);
        breedPair(problem, session.random, population, p, Evaluator(problem));
        ASSERT_EQ(randomState(), state);
        EXPECT_EQ(population[c2].genes, parents[q].genes) << "pair " << p;
        if (c1 != c2) {
            EXPECT_EQ(population[c1].genes, parents[p].genes) << "pair " << p;
        }
        for (int k = 0; k < 27; ++k) ASSERT_EQ(population[k].genes, parents[k].genes) << "rank " << k;
    }
}

// Generation after generation on a small population: 4h draws each, the
// population sorted and every record's cmax its genes' value, rank 0 never
// worse, every record a permutation (the segment is two wide).
TEST_F(SolverTest, GenerationsKeepTheirInvariants)
{
    problem.n = 10;
    problem.populationSize = 300;
    problem.parentPoolSize = 40;
    problem.pmxStart = 3;
    problem.pmxEnd = 5;
    problem.mutationThreshold = 300;
    Population population(problem.populationSize);
    auto records = population.records();
    buildInitialPopulation(problem, session.random, records, Evaluator(problem));
    sortPopulation(records, 0, population.size() - 1);

    float best = records[0].cmax;
    const std::int64_t pairCount = problem.parentPoolSize / 2;
    for (int g = 0; g < 8; ++g) {
        const std::uint32_t before = randomState();
        evolveGeneration(problem, session.random, records, Evaluator(problem));
        EXPECT_EQ(randomState(), advancedState(before, 4 * pairCount));
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                                   [](const Individual& x, const Individual& y) { return x.cmax < y.cmax; }));
        EXPECT_LE(records[0].cmax, best);
        best = records[0].cmax;
        for (const Individual& r : records) {
            ASSERT_TRUE(isPermutation(r.genes, problem.n));
            ASSERT_EQ(r.cmax, evaluateIndividual(session, r));
        }
    }
}

TEST_F(SolverTest, RanksBelowTheReplacementZoneSurviveAGeneration)
{
    problem.n = 8;
    problem.pmxStart = 2;
    problem.pmxEnd = 4;
    problem.populationSize = 100;
    problem.parentPoolSize = 20;
    Population population(problem.populationSize);
    auto records = population.records();
    buildInitialPopulation(problem, session.random, records, Evaluator(problem));
    sortPopulation(records, 0, 99);
    std::vector<Individual> protectedRanks(records.begin(), records.begin() + 60);
    evolveGeneration(problem, session.random, records, Evaluator(problem));
    // Every record of ranks 0..3P-1 is still in the population.
    for (const Individual& r : protectedRanks) {
        const bool found = std::any_of(records.begin(), records.end(), [&](const Individual& x) {
            return x.cmax == r.cmax && x.genes == r.genes;
        });
        EXPECT_TRUE(found);
    }
}

}  // namespace

// The pure crossover on fixed cut points: the same children as the pair
// above, without a draw (the mutated example is the wrapper's own).
TEST_P(Pmx, PureChildrenOnFixedCutPoints)
{
    const PmxCase& c = GetParam();
    if (c.threshold != 0) GTEST_SKIP() << "the mutation is drawn by the wrapper, not part of the crossover";
    Genes first{}, second{};
    for (int j = 0; j < c.n; ++j) {
        first[j] = static_cast<std::int8_t>(c.first[j]);
        second[j] = static_cast<std::int8_t>(c.second[j]);
    }
    const std::uint32_t state = randomState();
    const auto [child1, child2] = pmxChildren(first, second, c.n, c.pmxStart, c.pmxEnd);
    EXPECT_EQ(firstN(child1, c.n), c.child1);
    EXPECT_EQ(firstN(child2, c.n), c.child2);
    const auto [fast1, fast2] = pmxChildrenFast(first, second, c.n, c.pmxStart, c.pmxEnd);
    EXPECT_EQ(fast1, child1);
    EXPECT_EQ(fast2, child2);
    EXPECT_EQ(randomState(), state);
}

// All genes at once against the repair scans: every n, every pair of cut
// points (an empty or reversed segment, one reaching past n), parents that
// are permutations and parents that repeat genes (children of a segment
// wider than two can), and genes beyond n that are not zero.
TEST(PmxFast, SameChildrenAsTheRepairScans)
{
    std::mt19937 g(1216);
    for (int n = 2; n <= kMaxJobs; ++n)
        for (int cutStart = 0; cutStart <= kMaxJobs; ++cutStart)
            for (int cutEnd = 0; cutEnd <= kMaxJobs; ++cutEnd)
                for (int rep = 0; rep < 6; ++rep) {
                    Genes first{}, second{};
                    for (int j = 0; j < kMaxJobs; ++j) first[j] = second[j] = static_cast<std::int8_t>(j < n ? j : 0);
                    std::shuffle(first.begin(), first.begin() + n, g);
                    std::shuffle(second.begin(), second.begin() + n, g);
                    if (rep >= 3) {
                        // Repeats, and something beyond n.
                        for (int j = 0; j < kMaxJobs; ++j) {
                            if (g() % 3u == 0) first[j] = static_cast<std::int8_t>(g() % static_cast<unsigned>(n));
                            if (g() % 3u == 0) second[j] = static_cast<std::int8_t>(g() % static_cast<unsigned>(n));
                        }
                    }
                    const auto reference = pmxChildren(first, second, n, cutStart, cutEnd);
                    const auto fast = pmxChildrenFast(first, second, n, cutStart, cutEnd);
                    ASSERT_EQ(fast, reference) << "n = " << n << ", cut " << cutStart << ".." << cutEnd << ", case " << rep;
                }
}
