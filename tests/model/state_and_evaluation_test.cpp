/*
 * Checks the start values of a session's problem, the reset of its job sequences and the
 * evaluation of a job order against worked numbers. Tests change the stored problem in place and
 * then evaluate an order, which reads the first n slots and the job values of that same problem.
 * Results are compared exactly as singles, and the error cases look at what the power function
 * reports and which FloatError comes out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/evaluation.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "model/session.h"

using namespace learnsched;

namespace {
// A freshly started program's session, one for every test.
struct Fresh : ::testing::Test {
    Session session;
    // Bound to the session's own state: assigning ProblemState{} to it resets what the evaluation
    // reads and leaves session.powReporter in place.
    ProblemState& problem = session.problem;
};

// Slots after the listed jobs keep the identity, so a list of six leaves 6, 7 and so on in the
// rest. The list must not exceed kMaxJobs.
JobSequence seq16(std::initializer_list<int> jobs)
{
    JobSequence s = identitySequence<JobSequence>();
    int v = 0;
    for (int j : jobs) s[v++] = static_cast<std::int16_t>(j);
    return s;
}
}  // namespace

TEST_F(Fresh, DefaultsAtStart)
{
    EXPECT_EQ(problem.n, 10);
    EXPECT_EQ(problem.a[0], 380.0f);
    EXPECT_EQ(problem.a[19], 300.0f);
    EXPECT_EQ(problem.b[6], 0.08654f);
    EXPECT_EQ(problem.L, problem.b);
    for (int j = 0; j < kMaxJobs; ++j) EXPECT_EQ(problem.e[j], 1);
    EXPECT_EQ(problem.populationSize, 5000);
    EXPECT_EQ(problem.parentPoolSize, 1000);
    EXPECT_EQ(problem.generationCount, 20);
    EXPECT_EQ(problem.pmxStart, 4);
    EXPECT_EQ(problem.pmxEnd, 6);
    EXPECT_EQ(problem.mutationThreshold, 10);
    EXPECT_EQ(problem.aMax, 1000);
    EXPECT_EQ(problem.bMax, 0.1f);
    EXPECT_EQ(problem.eMax, 10);
    EXPECT_EQ(problem.LMax, 2.0f);
    EXPECT_EQ(problem.bestSeq, identitySequence<JobSequence>());
    EXPECT_EQ(problem.heuristicSeq, identitySequence<HeuristicOrder>());
}

TEST_F(Fresh, ResetSequencesTouchesOnlyTheFirstNSlots)
{
    problem.n = 6;
    for (int v = 0; v < kMaxJobs; ++v) {
        // 19 - v differs from v in every slot, so a slot that the reset misses or wrongly touches
        // shows.
        problem.workSeq[v] = problem.bestSeq[v] = static_cast<std::int16_t>(19 - v);
        problem.heuristicSeq[v] = 19 - v;
    }
    resetSequences(problem);
    for (int v = 0; v < kMaxJobs; ++v) {
        const int want = v < 6 ? v : 19 - v;
        EXPECT_EQ(problem.workSeq[v], want);
        EXPECT_EQ(problem.bestSeq[v], want);
        EXPECT_EQ(problem.heuristicSeq[v], want);
    }
}

TEST_F(Fresh, WorkedValuesOfTheDefaultInstance)
{
    struct Case { int n; JobSequence seq; float cmax; };
    // Singles near 4591 lie 1/2048 apart, so the two orders for n = 10 differ by 23 steps, and the
    // comparison below allows none.
    const std::vector<Case> cases = {
        {10, identitySequence<JobSequence>(), 4591.52099609375f},
        {10, seq16({7, 1, 3, 4, 9, 2, 5, 0, 8, 6}), 4591.509765625f},
        {20, identitySequence<JobSequence>(), 8063.04248046875f},
        {6, identitySequence<JobSequence>(), 2571.747802734375f},
        {6, seq16({1, 3, 4, 2, 5, 0}), 2571.742431640625f},
    };
    for (const auto& c : cases) {
        problem.n = c.n;
        EXPECT_EQ(evaluateSequence(session, c.seq), c.cmax) << "n=" << c.n;
    }
}

TEST_F(Fresh, AllIndexWidthsGiveTheSameBits)
{
    problem.n = 20;
    const JobSequence s16 = seq16({7, 18, 16, 1, 12, 13, 3, 4, 14, 15, 9, 2, 19, 5, 0, 11, 8, 10, 6, 17});
    HeuristicOrder s32{};
    Individual ind;
    for (int v = 0; v < kMaxJobs; ++v) {
        s32[v] = s16[v];
        ind.genes[v] = static_cast<std::int8_t>(s16[v]);
    }
    const float want = 8063.01025390625f;
    EXPECT_EQ(evaluateSequence(session, s16), want);
    EXPECT_EQ(evaluateHeuristicOrder(session, s32), want);
    EXPECT_EQ(evaluateIndividual(session, ind), want);
}

TEST_F(Fresh, SlotsBeyondNAreNeverRead)
{
    JobSequence s = identitySequence<JobSequence>();
    const float before = evaluateSequence(session, s);
    // Job 3 would be repeated here; if a slot from 10 on were read, its time would be added to the
    // result.
    for (int v = 10; v < kMaxJobs; ++v) s[v] = 3;
    EXPECT_EQ(evaluateSequence(session, s), before);
}

TEST_F(Fresh, SlotArithmeticEdgeCases)
{
    // Slot 0 with e = 1: E = 1, pow = 1, so S = a - b rounded once.
    problem.n = 1;  // only for probing one slot
    EXPECT_EQ(evaluateSequence(session, seq16({0})), static_cast<float>(380.0L - static_cast<long double>(0.06f)));
    // e = 0 and L > 0: E = 0, pow = 0, the job takes exactly a.
    problem.e[0] = 0;
    EXPECT_EQ(evaluateSequence(session, seq16({0})), 380.0f);
    // a = 0 gives a negative time.
    problem.e[0] = 1;
    problem.a[0] = 0;
    // S = 0 - 0.06 * 1: the result is not clamped at zero.
    EXPECT_EQ(evaluateSequence(session, seq16({0})), -0.06f);
}

TEST_F(Fresh, PowerErrorsInsideAnEvaluation)
{
    std::vector<std::string> reports;
    session.powReporter = [&](const std::string& t) { reports.push_back(t); };
    problem.n = 6;
    // E = 0 with L = 0: a domain report, pow gives 1, the evaluation goes on.
    problem.e[0] = 0;
    problem.L[0] = 0;
    const float v = evaluateSequence(session, identitySequence<JobSequence>());
    // Only slot 0 reports: each later job adds its e of 1, so E runs 0, 1, 2, 3, 4, 5.
    EXPECT_EQ(reports, std::vector<std::string>{"pow: DOMAIN error"});
    EXPECT_TRUE(std::isfinite(v));

    // A negative experience sum with a non-integral exponent: a quiet NaN
    // passes through the sum silently and becomes the result.
    reports.clear();
    problem = ProblemState{};
    problem.n = 6;
    problem.e[0] = -3;
    EXPECT_TRUE(std::isnan(evaluateSequence(session, identitySequence<JobSequence>())));
    // At the fourth slot E is 0 with L > 0, which gives 0 without a report, and after that E is
    // positive.
    EXPECT_EQ(reports.size(), 3u);  // E = -3, -2, -1 in the first three slots

    // E = 0 with L < 0 gives +inf; +inf * b = +inf, a - inf = -inf: no error.
    // A zero b then makes inf * 0, an invalid operation.
    reports.clear();
    problem = ProblemState{};
    problem.n = 6;
    problem.e[0] = 0;
    problem.L[0] = -1;
    problem.b[0] = 0;
    try {
        evaluateSequence(session, identitySequence<JobSequence>());
        FAIL() << "expected an invalid operation";
    } catch (const FloatError& err) {
        EXPECT_EQ(err.kind(), FloatErrorKind::InvalidOperation);
        EXPECT_STREQ(err.what(), "Invalid floating point operation");
    }
    // pow(0, -1) reports its domain error before the product with b[0] raises.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Fresh, RunningSumThatLeavesSingleRangeOverflows)
{
    problem.n = 6;
    // Each 3.0e38 fits a single, whose largest value is about 3.4e38, but two of them add up to
    // 6.0e38.
    for (int j = 0; j < 6; ++j) problem.a[j] = 3.0e38f;
    // EXPECT_THROW sees only the type, so the inner catch checks the kind and throws again.
    EXPECT_THROW(
        {
            try {
                evaluateSequence(session, identitySequence<JobSequence>());
            } catch (const FloatError& err) {
                EXPECT_EQ(err.kind(), FloatErrorKind::Overflow);
                throw;
            }
        },
        FloatError);
}
