/*
 * Runs the exchange descent and the exhaustive enumeration on small instances and checks orders,
 * exact values, displayed texts and error paths. The SolverTest fixture supplies a problem and a
 * session over the same data, and the job count must be set before anything is evaluated, because
 * it bounds how many slots are read. Descent tests take their starting point from startFrom, which
 * sets that count and fills both sequences. The solvers share bestSeq and workSeq with the tests,
 * so several tests also check what a run leaves there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/errors.h"
#include "model/evaluation.h"
#include "model/number_text.h"
#include "solver_fixture.h"
#include "solvers/compute.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

// ---------------------------------------------------------------- descent

struct DescentCase {
    std::vector<int> base;
    // Compared as an exact float, whereas valueText is the result as numberText shows it:
    // 2571.742431640625 becomes 2571.74243164063, 15 significant digits.
    float baseValue;
    const char* valueText;
    std::vector<int> result;
};
void PrintTo(const DescentCase& c, std::ostream* os) { *os << joined("base", c.base); }

class SwapDescent : public SolverTest, public ::testing::WithParamInterface<DescentCase> {};

// A trial exchanges slots i and i + d, so d = 4, i = 0 turns {0, 1, 2, 3, 4, 5} into {4, 1, 2, 3,
// 0, 5}. In the second case d = 1, i = 4 exchanges the final 5 and 0.
INSTANTIATE_TEST_SUITE_P(
    DefaultInstance, SwapDescent,
    ::testing::Values(
        // The lowest trial is d = 4, i = 0.
        DescentCase{{0, 1, 2, 3, 4, 5}, 2571.747802734375f, "2571.7431640625", {4, 1, 2, 3, 0, 5}},
        // No trial is lower; of the two that tie with the base (d = 1 with
        // i = 1 and i = 4) the later wins.
        DescentCase{{1, 3, 4, 2, 5, 0}, 2571.742431640625f, "2571.74243164063", {1, 3, 4, 2, 0, 5}},
        DescentCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4591.52099609375f, "4591.51318359375",
                    {7, 1, 2, 3, 4, 5, 6, 0, 8, 9}}));

// Sets the job count from the base, then writes the base to all three sequences. The evaluation
// must come last, since it reads both n and bestSeq.
DescentStart startFrom(Session& session, const std::vector<int>& base)
{
    ProblemState& problem = session.problem;
    problem.n = static_cast<int>(base.size());
    DescentStart start;
    for (int j = 0; j < problem.n; ++j) {
        problem.bestSeq[j] = problem.workSeq[j] = static_cast<std::int16_t>(base[j]);
        start.seq[j] = static_cast<std::int8_t>(base[j]);
    }
    start.cmax = evaluateSequence(session, problem.bestSeq);
    return start;
}

TEST_P(SwapDescent, TakesOneStepFromTheBase)
{
    const DescentCase& c = GetParam();
    const DescentStart start = startFrom(session, c.base);
    ASSERT_EQ(start.cmax, c.baseValue);

    RecordingOutput out;
    const DescentResult r = swapDescent(problem, start, out, Evaluator(problem));
    EXPECT_EQ(firstN(r.seq, problem.n), c.result);
    // Equality is allowed: in the tie case the order changes while the value stays the same.
    EXPECT_LE(r.value, start.cmax);
    EXPECT_EQ(numberText(r.value), c.valueText);

    // bestSeq is only read; workSeq holds the last trial, the base with its
    // first and last jobs exchanged.
    EXPECT_EQ(firstNOf(problem.bestSeq, problem.n), c.base);
    std::vector<int> last = c.base;
    std::swap(last.front(), last.back());
    EXPECT_EQ(firstNOf(problem.workSeq, problem.n), last);
}

TEST_F(SolverTest, DescentKeepsTheIndividualWhenEveryTrialIsWorse)
{
    DescentStart start = startFrom(session, {0, 1, 2, 3, 4, 5});
    start.cmax = 2000.0f;  // better than anything one exchange away
    RecordingOutput out;
    const DescentResult r = swapDescent(problem, start, out, Evaluator(problem));
    // The value handed in comes back as it was. The order itself evaluates to 2571.7478, so
    // evaluating it again here would not give 2000.
    EXPECT_EQ(r.value, 2000.0f);
    EXPECT_EQ(sequenceText("", r.seq.data(), problem.n), "  0  1  2  3  4  5");
    EXPECT_EQ(numberText(r.value), "2000");
}

// With e_0 = -1 and a non-integral L_0, any order that starts with job 0
// evaluates to a not-a-number.
void makeJobZeroFailFirst(ProblemState& problem)
{
    problem.e[0] = -1;
    problem.L[0] = 0.5f;
}

TEST_F(SolverTest, DescentTrialThatIsNotANumberEndsItUnshown)
{
    makeJobZeroFailFirst(problem);
    // Job 0 is second here, so the running experience is no longer -1 when its power is taken.
    // Exchanging slots 0 and 1 gives {0, 1, 2, 3, 4, 5}, whose first step needs (-1)^0.5.
    const DescentStart start = startFrom(session, {1, 0, 2, 3, 4, 5});
    // Ensures that the error below comes from a trial and not from the starting order.
    ASSERT_FALSE(std::isnan(start.cmax));
    RecordingOutput out;
    try {
        swapDescent(problem, start, out, Evaluator(problem));
        FAIL() << "no error";
    } catch (const FloatError& e) {
        EXPECT_EQ(e.kind(), FloatErrorKind::InvalidOperation);
    }
}

// ------------------------------------------------------------ enumeration

TEST(Factorial, IsExactUpToTwenty)
{
    for (int n = 0; n <= 20; ++n) EXPECT_EQ(factorial(n), static_cast<long double>(factorialCount(n))) << n;
    // 20! is the largest factorial that a signed 64-bit integer holds.
    EXPECT_EQ(factorialCount(20), 2432902008176640000);
    // 13! is the first factorial beyond 32 bits, so this catches a product formed in a narrower
    // type.
    EXPECT_EQ(factorialCount(13), 6227020800);
}

TEST(NextPermutation, WalksLexicographicallyAndWrapsRound)
{
    JobSequence seq = sequenceOf<JobSequence>({0, 1, 2});
    seq[3] = 77;  // beyond n
    const std::vector<std::vector<int>> expected = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& want : expected) {
        EXPECT_TRUE(nextPermutation(seq, 3));
        EXPECT_EQ(firstNOf(seq, 3), want);
    }
    // The sixth call starts from the last order, {2, 1, 0}. It returns false and leaves the first
    // order again, so a do-while loop visits each of the 3! orders once.
    EXPECT_FALSE(nextPermutation(seq, 3));
    EXPECT_EQ(firstNOf(seq, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seq[3], 77);

    JobSequence one = sequenceOf<JobSequence>({5});
    EXPECT_FALSE(nextPermutation(one, 1));
    EXPECT_EQ(one[0], 5);
}

TEST(NextPermutation, ComparesAsSignedValues)
{
    JobSequence seq = sequenceOf<JobSequence>({-1, 3});
    // The return value is the real check. Read as unsigned 16-bit, -1 would be 65535 and the pair
    // already descending; wrapping round would also leave {3, -1}, but return false.
    EXPECT_TRUE(nextPermutation(seq, 2));
    EXPECT_EQ(firstNOf(seq, 2), (std::vector<int>{3, -1}));
}

struct EnumerationCase {
    int n;
    const char* valueText;
    std::vector<int> order;
};
void PrintTo(const EnumerationCase& c, std::ostream* os) { *os << "n=" << c.n; }

class Enumeration : public SolverTest, public ::testing::WithParamInterface<EnumerationCase> {};

// For six jobs four orders share the lowest value; the first of them in
// lexicographic order is shown.
INSTANTIATE_TEST_SUITE_P(DefaultInstance, Enumeration,
                         ::testing::Values(EnumerationCase{6, "2571.74243164063", {1, 3, 4, 2, 0, 5}},
                                           EnumerationCase{7, "3021.64013671875", {1, 3, 4, 2, 0, 5, 6}}));

TEST_P(Enumeration, FindsTheFirstOptimalOrder)
{
    const EnumerationCase& c = GetParam();
    problem.n = c.n;
    // No job has the index -3, so a write past slot n would show.
    for (int v = c.n; v < kMaxJobs; ++v) problem.bestSeq[v] = -3;
    problem.workSeq[0] = 11;
    useClockReadings({16, 1234});

    RecordingOutput out;
    const EnumerationResult r = enumerateReference(problem, session.clock, out, nullptr);
    EXPECT_EQ(r.iterations, factorialCount(c.n));
    EXPECT_EQ(firstNOf(r.order, c.n), c.order);
    EXPECT_EQ(firstNOf(problem.bestSeq, c.n), c.order);
    EXPECT_EQ(problem.bestSeq[c.n], -3) << "slots beyond n are kept";
    EXPECT_EQ(problem.workSeq[0], 11) << "workSeq is not the enumeration's";
    EXPECT_EQ(r.value, evaluateSequence(session, problem.bestSeq));
    // The two clock readings are 1218 ms apart. The expected text is not a plain 1.218, so it also
    // pins how the elapsed time is computed.
    EXPECT_EQ(numberText(r.elapsedSeconds), "1.21799999924004");
    EXPECT_EQ(numberText(r.value), c.valueText);
    // Fatal on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(out.progressCalls.empty());
    EXPECT_EQ(out.progressCalls.back().done, factorialCount(c.n));
    EXPECT_EQ(out.progressCalls.back().total, factorialCount(c.n));

    // The same instance again: the same result.
    RecordingOutput again;
    // bestSeq now holds the optimum instead of its earlier contents, so this also shows that the
    // search does not depend on what it finds there.
    const EnumerationResult second = enumerateReference(problem, session.clock, again, nullptr);
    EXPECT_EQ(second.value, r.value);
    EXPECT_EQ(second.order, r.order);
}

TEST_F(SolverTest, EnumerationOfIdenticalJobsKeepsTheIdentity)
{
    problem.n = 6;
    // With equal costs the identity, first in lexicographic order, must stay: a later order that
    // only ties may not replace it.
    for (int j = 0; j < 6; ++j) {
        problem.a[j] = 100;
        problem.b[j] = problem.L[j] = 0.03f;
    }
    RecordingOutput out;
    const EnumerationResult r = enumerateReference(problem, session.clock, out, nullptr);
    EXPECT_EQ(sequenceText("", r.order.data(), 6), "  0  1  2  3  4  5");
}

TEST_F(SolverTest, EnumerationThatMeetsANotANumberKeepsItsTexts)
{
    problem.n = 6;
    makeJobZeroFailFirst(problem);  // the identity itself is not a number
    // Slots 0 to 5 start as 19 down to 14. Finding the identity there afterwards proves that the
    // search stored it before the evaluation threw.
    for (int v = 0; v < kMaxJobs; ++v) problem.bestSeq[v] = static_cast<std::int16_t>(19 - v);
    RecordingOutput out;
    try {
        enumerationCommand(session, out);
        FAIL() << "no error";
    } catch (const FloatError& e) {
        EXPECT_EQ(e.kind(), FloatErrorKind::InvalidOperation);
    }
    EXPECT_TRUE(out.parts.empty());
    EXPECT_EQ(firstNOf(problem.bestSeq, 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// ctest-labels: threads
TEST_F(SolverTest, EnumerationCanBeCancelledBetweenCheckpoints)
{
    // Ten jobs mean 3,628,800 orders. The very first progress call already asks for cancellation,
    // so the search must stop by exception without polling again.
    problem.n = 10;
    RecordingOutput out;
    out.cancelFromProgressCall = 0;
    EXPECT_THROW(enumerateReference(problem, session.clock, out, nullptr), CommandCancelled);
    EXPECT_EQ(out.cancelPolls, 1) << "polled once, at the first checkpoint";
}

}  // namespace
