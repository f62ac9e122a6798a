// The enumeration's answer by the dynamic program over sets of jobs: the
// same lowest Cmax, to the bit, and the same first order reaching it as the
// literal search over all n! orders, on many instances of every kind; and
// for 10 and 11 jobs the same as an exhaustive search that shares prefixes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fast_test_instances.h"
#include "model/evaluation.h"
#include "solver_fixture.h"
#include "solvers/compute.h"
#include "solvers/commands.h"
#include "solvers/cost_table.h"
#include "solvers/enumeration.h"
#include "solvers/fast_enumeration.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

using FastEnumeration = SolverTest;

std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

FastEnumerationResult fastFor(const ProblemState& s)
{
    const auto table = CostTable::build(s);
    if (!table) throw std::logic_error("the fast path does not apply");
    return enumerateBySets(*table);
}

// Every order in lexicographic order, depth first, each prefix's running sum
// computed once; a strictly lower value replaces the best, as in the literal
// search. Slot arithmetic through the table, whose bits the cost-table tests
// hold to the direct evaluation.
class PrefixSearch {
public:
    explicit PrefixSearch(const CostTable& t) : t_(t), n_(t.jobCount()) {}
    FastEnumerationResult run()
    {
        visit(0, 0, 0, 0.0f);
        return result_;
    }

private:
    void visit(int slot, std::uint32_t placed, std::int32_t experience, float sum)
    {
        if (slot == n_) {
            if (!found_ || sum < result_.best) {
                found_ = true;
                result_.best = sum;
                result_.order = current_;
            }
            return;
        }
        for (int j = 0; j < n_; ++j) {
            if (placed & (1u << j)) continue;
            current_[slot] = static_cast<std::int16_t>(j);
            const std::int32_t e = experience + t_.experience(j);
            visit(slot + 1, placed | (1u << j), e, t_.step(sum, e, j));
        }
    }

    const CostTable& t_;
    int n_;
    bool found_ = false;
    JobSequence current_{};
    FastEnumerationResult result_;
};

void expectSameAnswer(const FastEnumerationResult& fast, float value, const JobSequence& order, int n,
                      const std::string& what)
{
    EXPECT_EQ(bitsOf(fast.best), bitsOf(value)) << what << ": " << fast.best << " vs " << value;
    EXPECT_EQ(firstNOf(fast.order, n), firstNOf(order, n)) << what;
}

TEST_F(FastEnumeration, WorkedValuesOfTheDefaultInstance)
{
    problem.n = 6;
    FastEnumerationResult r = fastFor(problem);
    EXPECT_EQ(bitsOf(r.best), bitsOf(2571.742431640625f));
    EXPECT_EQ(firstNOf(r.order, 6), (std::vector<int>{1, 3, 4, 2, 0, 5}));
    problem.n = 7;
    r = fastFor(problem);
    EXPECT_EQ(bitsOf(r.best), bitsOf(3021.64013671875f));
    EXPECT_EQ(firstNOf(r.order, 7), (std::vector<int>{1, 3, 4, 2, 0, 5, 6}));
}

TEST_F(FastEnumeration, IdenticalJobsGiveTheIdentity)
{
    for (int n : {6, 13, 20}) {
        problem.n = n;
        for (int j = 1; j < n; ++j) problem.a[j] = problem.a[0], problem.b[j] = problem.b[0], problem.L[j] = problem.L[0];
        const FastEnumerationResult r = fastFor(problem);
        JobSequence identity{};
        for (int v = 0; v < n; ++v) identity[v] = static_cast<std::int16_t>(v);
        EXPECT_EQ(r.order, identity) << n;
        EXPECT_EQ(bitsOf(r.best), bitsOf(evaluateSequence(session, identity))) << n;
    }
}

// The literal search on every kind of instance, 6 to 9 jobs. It evaluates
// n! + 1 orders with n calls of the power function each (about 2 s for 9
// jobs), so the instances thin out as n grows; the exhaustive search below
// covers many more.
TEST_F(FastEnumeration, AgreesWithTheLiteralSearch)
{
    std::mt19937 g(7);
    DiscardOutput out;
    const int instancesFor[] = {30, 8, 2};  // n = 6, 7, 8
    int compared = 0;
    auto compare = [&](Kind kind, int n, int k) {
        const ProblemState s = makeInstance(kind, n, g);
        problem = s;
        const FastEnumerationResult fast = fastFor(s);
        const EnumerationResult literal = enumerateReference(problem, session.clock, out, nullptr);
        expectSameAnswer(fast, literal.value, literal.order, n,
                         kindName(kind) + ", n = " + std::to_string(n) + ", instance " + std::to_string(k));
        ++compared;
    };
    for (Kind kind : allKinds())
        for (int n = 6; n <= 8; ++n)
            for (int k = 0; k < instancesFor[n - 6]; ++k) compare(kind, n, k);
    for (Kind kind : {Kind::Par2, Kind::Typed, Kind::ManyTies}) compare(kind, 9, 0);
    EXPECT_EQ(compared, 40 * static_cast<int>(allKinds().size()) + 3);
}

// Orders whose optimum is reached many times: the first one in
// lexicographic order must win, not merely one of them.
TEST_F(FastEnumeration, FirstOfManyTiedOptimaWins)
{
    std::mt19937 g(11);
    DiscardOutput out;
    for (int k = 0; k < 30; ++k) {
        const ProblemState s = makeInstance(Kind::ManyTies, 7, g);
        problem = s;
        const auto table = CostTable::build(s);
        ASSERT_TRUE(table.has_value());
        const FastEnumerationResult fast = enumerateBySets(*table);
        const EnumerationResult literal = enumerateReference(problem, session.clock, out, nullptr);
        expectSameAnswer(fast, literal.value, literal.order, 7, "tied instance " + std::to_string(k));
        // How often the optimum is reached.
        JobSequence seq = identitySequence<JobSequence>();
        int ties = 0;
        do ties += evaluateSequence(session, seq) == fast.best;
        while (nextPermutation(seq, 7));
        EXPECT_GT(ties, 1) << k;
    }
}

// The exhaustive search through the cost table: many instances of every
// kind for 6 to 9 jobs, and some for 10 and 11.
TEST_F(FastEnumeration, AgreesWithAnExhaustiveSearch)
{
    std::mt19937 g(1234);
    auto compare = [](const ProblemState& s, const std::string& what) {
        const auto table = CostTable::build(s);
        ASSERT_TRUE(table.has_value()) << what;
        const FastEnumerationResult exhaustive = PrefixSearch(*table).run();
        expectSameAnswer(enumerateBySets(*table), exhaustive.best, exhaustive.order, s.n, what);
    };
    for (Kind kind : allKinds())
        for (int n = 6; n <= 9; ++n)
            for (int k = 0; k < 20; ++k)
                compare(makeInstance(kind, n, g),
                        kindName(kind) + ", n = " + std::to_string(n) + ", instance " + std::to_string(k));
    struct Case {
        Kind kind;
        int n;
    };
    const Case cases[] = {
        {Kind::Par1, 10}, {Kind::Par2, 10}, {Kind::Par3, 10}, {Kind::Par4, 10}, {Kind::StartRanges, 10},
        {Kind::TwinJobs, 10}, {Kind::ManyTies, 10}, {Kind::Typed, 11}, {Kind::Par3, 11},
    };
    for (const Case& c : cases)
        compare(makeInstance(c.kind, c.n, g), kindName(c.kind) + ", n = " + std::to_string(c.n));
    problem.n = 10;
    compare(problem, "default instance, n = 10");
}

// ctest-labels: threads
TEST_F(FastEnumeration, ReportsProgressAndCanBeCancelled)
{
    problem.n = 18;
    const auto table = CostTable::build(problem);
    ASSERT_TRUE(table.has_value());
    std::vector<std::int64_t> done;
    std::int64_t total = 0;
    enumerateBySets(*table, [&](std::int64_t d, std::int64_t t) {
        done.push_back(d);
        total = t;
        return true;
    });
    EXPECT_EQ(total, fastEnumerationWork(18));
    EXPECT_EQ(total, std::int64_t{2} << 18);
    ASSERT_GE(done.size(), 8u);
    for (std::size_t k = 1; k < done.size(); ++k) EXPECT_LT(done[k - 1], done[k]);
    EXPECT_EQ(done.back(), total);

    int calls = 0;
    EXPECT_THROW(enumerateBySets(*table, [&](std::int64_t, std::int64_t) { return ++calls < 3; }), CommandCancelled);
    EXPECT_EQ(calls, 3);
}

}  // namespace
