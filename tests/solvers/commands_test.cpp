/*
 * Tests of the whole compute command: a heuristic, then a genetic run, then a descent, each
 * handing its result to an output object that records it. The tests set up the fixture's shared
 * problem and session, run the command and compare three traces: the parts handed out, the
 * progress calls and the final state of the random source. That state serves as a draw counter,
 * because it must equal the start state advanced by a computed number of draws. Further tests
 * cover refused limits, cancellation, failed storage and power function errors, the last also for
 * the enumeration command and for the report filter alone.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/number_text.h"
#include "model/power.h"
#include "solver_fixture.h"
#include "solvers/compute.h"
#include "solvers/pow_reports.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

// Every value two runs handed out, bit for bit (the times aside).
bool sameResults(const ComputeResult& x, const ComputeResult& y)
{
    // Comparing bit patterns instead of floats lets a NaN match an identical NaN and tells 0 from
    // -0, which == would not do.
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    if (!same(x.heuristic.value, y.heuristic.value) || x.heuristic.order != y.heuristic.order) return false;
    for (int row = 0; row < 4; ++row) {
        const ShownRecord &a = x.genetic.report.shown[row], &b = y.genetic.report.shown[row];
        if (a.rank != b.rank || !same(a.cmax, b.cmax) || a.genes != b.genes) return false;
    }
    return same(x.descent.value, y.descent.value) && x.descent.seq == y.descent.seq;
}

// A small run: the whole command in milliseconds.
void smallRun(ProblemState& problem, int n, int population, int pool, int generations)
{
    // Callers pass n of 6 or more, so the fixed values 2 and 4 below stay under n; check them
    // before using a smaller n.
    problem.n = n;
    problem.populationSize = population;
    problem.parentPoolSize = pool;
    problem.generationCount = generations;
    problem.pmxStart = 2;
    problem.pmxEnd = 4;
}

// Random numbers a full run consumes: n(n-1)/2 per initial record plus 4 for each of the pool/2
// pairs in a generation. For n 10, population 200, pool 40 and 5 generations that is 200 * 45 + 5
// * 4 * 20 = 9400. An odd pool rounds down: pool 13 counts as 6. The first factor of each product
// is 64-bit, so the products are formed without 32-bit overflow.
std::int64_t drawsOf(int n, int population, int pool, int generations)
{
    return std::int64_t{population} * n * (n - 1) / 2 + std::int64_t{generations} * 4 * (pool / 2);
}

// ------------------------------------------------------------- run limits

struct LimitCase {
    int population, pool;
    const char* refusal;  // the whole message
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LimitCase. Without it a failing case would be printed as raw bytes, pointer included.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.population << "/" << c.pool; }

class RefusedRun : public SolverTest, public ::testing::WithParamInterface<LimitCase> {};

// The cases sit on or beyond the edges of two rules, population at least 2 and population above 3
// * pool, plus a negative pool. With the largest pool, 3 * 2147483647 = 6442450941 does not fit in
// 32 bits, so the expected text appears only if the product is formed in a wider type.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedRun,
    ::testing::Values(
        // no replacement zone
        LimitCase{2000, 1000,
                  "Pula rodzicielska 1000 jest za du\u017ca dla populacji 2000: populacja musi by\u0107 "
                  "wi\u0119ksza ni\u017c 3 \u00d7 pula (tu: wi\u0119cej ni\u017c 3000)."},
        // 3 * pool = population
        LimitCase{30, 10,
                  "Pula rodzicielska 10 jest za du\u017ca dla populacji 30: populacja musi by\u0107 "
                  "wi\u0119ksza ni\u017c 3 \u00d7 pula (tu: wi\u0119cej ni\u017c 30)."},
        // no rank 1 to show
        LimitCase{1, 0, "Populacja 1 jest za ma\u0142a: populacja musi liczy\u0107 co najmniej 2 osobniki."},
        LimitCase{100, -1, "Pula rodzicielska -1 jest ujemna: pula musi wynosi\u0107 co najmniej 0."},
        LimitCase{100, std::numeric_limits<std::int32_t>::max(),
                  "Pula rodzicielska 2147483647 jest za du\u017ca dla populacji 100: populacja musi by\u0107 "
                  "wi\u0119ksza ni\u017c 3 \u00d7 pula (tu: wi\u0119cej ni\u017c 6442450941)."},
        LimitCase{std::numeric_limits<std::int32_t>::min(), 0,
                  "Populacja -2147483648 jest za ma\u0142a: populacja musi liczy\u0107 co najmniej 2 osobniki."}));

// A refusal must come before any work: no part shown, no progress reported, no random number drawn
// and the three sequences left as they were.
TEST_P(RefusedRun, ChangesNothing)
{
    const LimitCase& c = GetParam();
    problem.populationSize = c.population;
    problem.parentPoolSize = c.pool;
    // A descending pattern, 19, 18, 17 and so on, makes a stray write to any of the sequences show
    // up in the comparisons below.
    for (int v = 0; v < kMaxJobs; ++v) {
        problem.workSeq[v] = problem.bestSeq[v] = static_cast<std::int16_t>(19 - v);
        problem.heuristicSeq[v] = 19 - v;
    }
    const ProblemState before = problem;

    RecordingOutput out;
    try {
        computeCommand(session, out);
        // FAIL() returns from the test, so the checks after the handlers run only once a refusal
        // has been caught.
        FAIL() << "ran";
    } catch (const FloatError&) {
        // This handler has to stand before the one for Error; otherwise a numeric failure that is
        // also an Error would be taken for a refusal.
        FAIL() << "not a limits refusal";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.refusal);
    }
    EXPECT_TRUE(out.parts.empty());
    EXPECT_TRUE(out.progressCalls.empty());
    EXPECT_EQ(randomState(), kRandomStartState);
    EXPECT_EQ(problem.workSeq, before.workSeq);
    EXPECT_EQ(problem.bestSeq, before.bestSeq);
    EXPECT_EQ(problem.heuristicSeq, before.heuristicSeq);
}

TEST_F(SolverTest, RefusalSaysWhatTheValuesMustSatisfy)
{
    // The pool keeps the fixture's 1000, so 3 * 1000 equals the population exactly and the strict
    // limit refuses it.
    problem.populationSize = 3000;
    EXPECT_THROW(
        {
            try {
                checkRunLimits(problem);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(),
                             "Pula rodzicielska 1000 jest za du\u017ca dla populacji 3000: populacja musi by\u0107 "
                             "wi\u0119ksza ni\u017c 3 \u00d7 pula (tu: wi\u0119cej ni\u017c 3000).");
                // Rethrown so that EXPECT_THROW sees the exception too: the text is checked
                // inside, the type outside.
                throw;
            }
        },
        Error);
}

// A pool above a fifth of the population is within the limits.
TEST_F(SolverTest, PoolAboveAFifthStillRuns)
{
    smallRun(problem, 6, 40, 13, 3);  // 39 < 40
    RecordingOutput out;
    const ComputeResult r = computeCommand(session, out);
    // Rows 2 and 3 show the ranks pool and population - 1, here 13 and 39. The odd pool also tests
    // the rounding in the draw count: 40 * 15 + 3 * 4 * 6 = 672.
    EXPECT_EQ(r.genetic.report.shown[2].rank, 13);
    EXPECT_EQ(r.genetic.report.shown[3].rank, 39);
    EXPECT_EQ(randomState(), advancedState(kRandomStartState, drawsOf(6, 40, 13, 3)));
}

// ------------------------------------------------------------ whole command

TEST_F(SolverTest, ComputeCommandHandsOutEveryResultInOrder)
{
    smallRun(problem, 10, 200, 40, 5);
    // Readings are in milliseconds, the first for the start and the second for the end. As a float
    // the start is about 0.01600000076, and 1.234 minus that gives the 1.21799999924 expected
    // below.
    useClockReadings({16, 1234});
    RecordingOutput out;
    const ComputeResult r = computeCommand(session, out);

    EXPECT_EQ(out.parts, (std::vector<std::string>{"heuristic", "genetic", "descent"}));

    // The time from fixed readings carries the start's single rounding.
    EXPECT_EQ(numberText(out.genetic.elapsedSeconds), "1.21799999924004");
    EXPECT_EQ(r.genetic.startSeconds, 0.016f);

    EXPECT_EQ(numberText(out.heuristic.value), "4591.509765625");
    // The best record, the runner-up, the one at rank pool and the last of 200.
    const std::int32_t ranks[4] = {0, 1, 40, 199};
    for (int row = 0; row < 4; ++row) {
        const ShownRecord& s = r.genetic.report.shown[row];
        const ShownRecord& handedOut = out.genetic.shown[row];
        EXPECT_EQ(s.rank, ranks[row]);
        EXPECT_EQ(handedOut.rank, s.rank);
        EXPECT_EQ(handedOut.cmax, s.cmax);
        EXPECT_EQ(handedOut.genes, s.genes);
        if (row > 0) {
            // The population is sorted by ascending cmax, so a later row may tie with the one
            // before but not beat it.
            EXPECT_LE(r.genetic.report.shown[row - 1].cmax, s.cmax);
        }
    }

    // Hand-over and descent.
    const ShownRecord& best = r.genetic.report.shown[0];
    EXPECT_EQ(r.genetic.report.handover.cmax, best.cmax);
    // This is read after the descent has finished, so bestSeq must still hold the genetic winner;
    // the descent's own order is handed out in its seq.
    EXPECT_EQ(firstNOf(problem.bestSeq, 10), firstN(best.genes, 10));
    EXPECT_LE(r.descent.value, best.cmax);
    EXPECT_EQ(out.descent.value, r.descent.value);
    EXPECT_EQ(out.descent.seq, r.descent.seq);

    // Draws: the walk's n(n-1)/2 per record, then 4h per generation.
    EXPECT_EQ(randomState(), advancedState(kRandomStartState, drawsOf(10, 200, 40, 5)));

    // Progress as the initial population starts (0 of S records), after the
    // first sort and after every generation, then as the descent starts (0
    // of its 45 trials); a run this short reports nothing in between.
    ASSERT_EQ(out.progressCalls.size(), 8u);
    EXPECT_EQ(out.progressCalls[0].phase, Phase::InitialPopulation);
    EXPECT_EQ(out.progressCalls[0].done, 0);
    EXPECT_EQ(out.progressCalls[0].total, 200);
    for (int g = 0; g <= 5; ++g) {
        EXPECT_EQ(out.progressCalls[g + 1].phase, Phase::GeneticAlgorithm);
        EXPECT_EQ(out.progressCalls[g + 1].done, g);
        EXPECT_EQ(out.progressCalls[g + 1].total, 5);
    }
    EXPECT_EQ(out.progressCalls[7].phase, Phase::Descent);
    EXPECT_EQ(out.progressCalls[7].done, 0);
    EXPECT_EQ(out.progressCalls[7].total, 45);
}

TEST_F(SolverTest, SameActionsFromTheSameStateGiveTheSameResults)
{
    smallRun(problem, 8, 120, 24, 4);
    problem.mutationThreshold = 200;
    // One reading serves for both start and end, yet the elapsed time is not zero. 500 times the
    // double nearest to 0.001 exceeds 0.5 by about 1.04E-17, while the start rounded to float is
    // exactly 0.5, so the difference survives.
    useClockReadings({500});
    RecordingOutput out;
    const ComputeResult first = computeCommand(session, out);
    EXPECT_EQ(numberText(first.genetic.report.elapsedSeconds), "1.04083408558608E-17");

    const std::uint32_t after = randomState();
    // Only the random source is put back; the problem keeps what the first run wrote into it, so
    // equal results also show that those leftovers have no influence.
    setRandomState(kRandomStartState);
    const ComputeResult second = computeCommand(session, out);
    EXPECT_TRUE(sameResults(second, first));
    EXPECT_EQ(randomState(), after);

    // Continuing from where the first run left the source gives another run.
    const ComputeResult third = computeCommand(session, out);
    // The heuristic draws no random numbers, so its value stays the same while the rest of the run
    // differs.
    EXPECT_EQ(third.heuristic.value, first.heuristic.value);
    EXPECT_FALSE(sameResults(third, first));
}

// ctest-labels: threads
TEST_F(SolverTest, CancelledRunShowsOnlyTheHeuristic)
{
    smallRun(problem, 6, 60, 10, 10);
    RecordingOutput out;
    // Calls count from 0 and the cancelling call is recorded as well, hence three entries below.
    // The heuristic was handed out before the first of them and stays shown.
    out.cancelFromProgressCall = 2;
    EXPECT_THROW(computeCommand(session, out), CommandCancelled);
    EXPECT_EQ(out.progressCalls.size(), 3u);
    EXPECT_EQ(out.parts, std::vector<std::string>{"heuristic"});
}

TEST_F(SolverTest, PopulationThatCannotBeHadLeavesTheHeuristicShown)
{
    {
        try {
            // Probes whether the storage can be had at all. If it is granted, the failure cannot
            // be provoked here and the test is skipped, with the probe freed on the way out.
            Population probe(std::numeric_limits<std::int32_t>::max());
            GTEST_SKIP() << "this machine grants the storage";
        } catch (const Error&) {
        }
    }
    problem.populationSize = std::numeric_limits<std::int32_t>::max();
    // 3 * 10 is far below the population, so the limits pass and the run gets as far as asking for
    // storage.
    problem.parentPoolSize = 10;
    RecordingOutput out;
    try {
        computeCommand(session, out);
        FAIL() << "ran";
    } catch (const Error& e) {
        const std::string message = e.what();
        // rfind with position 0 matches only at the very start, so this checks the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(message.rfind("Populacja 2147483647 osobników nie zmieści się w pamięci: ", 0), 0u) << message;
    }
    EXPECT_EQ(out.parts, std::vector<std::string>{"heuristic"});
    EXPECT_EQ(sequenceText("", out.heuristic.order.data(), 10), "  7  1  3  4  9  2  5  0  8  6");
    // Storage is requested before the first draw, so a failure leaves the random source where it
    // started.
    EXPECT_EQ(randomState(), kRandomStartState);
}

// ---------------------------------------------------------- power reports

// e_0 = -1 with L_0 = 0.5: every evaluation that starts with job 0 fails in
// the power function; the heuristic puts job 0 first, so its value is not a
// number, and the first sort of the population meets such a record.
TEST_F(SolverTest, EachDistinctPowerReportOncePerCommand)
{
    smallRun(problem, 6, 60, 10, 3);
    problem.e[0] = -1;
    problem.L[0] = 0.5f;
    std::vector<std::string> sessionReports;
    session.powReporter = [&](const std::string& t) { sessionReports.push_back(t); };

    // The second pass shows that the memory of texts already reported lasts for one command: the
    // same text must appear again in the new output.
    for (int command = 0; command < 2; ++command) {
        RecordingOutput out;
        try {
            computeCommand(session, out);
            FAIL() << "no error";
        } catch (const FloatError& e) {
            EXPECT_EQ(e.kind(), FloatErrorKind::InvalidOperation);
        }
        EXPECT_EQ(out.reports, std::vector<std::string>{"pow: DOMAIN error"});
        EXPECT_EQ(numberText(out.heuristic.value), "NAN");
        EXPECT_EQ(out.parts, std::vector<std::string>{"heuristic"});
    }

    // A command's reports go to its output, not to the session's reporter.
    EXPECT_TRUE(sessionReports.empty());
}

TEST_F(SolverTest, PowReportsForwardDistinctTexts)
{
    RecordingOutput out;
    {
        // Four calls yield two texts: the second repeats the first, 1e300 squared exceeds the
        // range of a double, and the last adds nothing new. The filter's memory belongs to this
        // object, so the scope ends it before the next one is made.
        const PowReports reports(out);
        (void)learnsched::pow(0.0, 0.0, reports.reporter());
        (void)learnsched::pow(-8.0, 0.5, reports.reporter());
        (void)learnsched::pow(1e300, 2.0, reports.reporter());
        (void)learnsched::pow(0.0, -1.0, reports.reporter());
    }
    EXPECT_EQ(out.reports, (std::vector<std::string>{"pow: DOMAIN error", "pow: OVERFLOW error"}));

    // The next command's reports are its own: they show again.
    {
        const PowReports next(out);
        (void)learnsched::pow(0.0, 0.0, next.reporter());
    }
    EXPECT_EQ(out.reports,
              (std::vector<std::string>{"pow: DOMAIN error", "pow: OVERFLOW error", "pow: DOMAIN error"}));
}

TEST_F(SolverTest, EnumerationCommandReportsOnce)
{
    problem.n = 6;
    problem.e[3] = -1;  // the first order that starts with job 3 is not a number
    RecordingOutput out;
    // The enumeration goes through the same kind of filter: the power error is reported to the
    // output once, and the command then ends with a FloatError instead of a result.
    EXPECT_THROW(enumerationCommand(session, out), FloatError);
    EXPECT_EQ(out.reports, std::vector<std::string>{"pow: DOMAIN error"});
}

}  // namespace
