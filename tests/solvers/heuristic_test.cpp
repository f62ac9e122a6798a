/*
 * Pins the job order and value of the ratio heuristic to exact numbers, first as a whole run, then
 * for its sort alone, then inside the full compute command when a key cannot be formed. Each test
 * works on the fixture's shared problem state: it sets the job count and inputs, has the sequences
 * reset, and reads results both from the returned value and from the arrays left in that state.
 * The reset has to follow the job count, because it rewrites only the slots below it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/number_text.h"
#include "solver_fixture.h"
#include "solvers/compute.h"
#include "solvers/heuristic.h"

using namespace learnsched;
using namespace learnsched::testing;

namespace {

struct HeuristicCase {
    int n;
    std::vector<int> order;
    float value;
    // The value as shown to 15 significant digits, so the float 2571.742431640625 reads
    // 2571.74243164063.
    const char* valueText;
};
// GoogleTest finds this by argument lookup and uses it to name the case in failure messages.
void PrintTo(const HeuristicCase& c, std::ostream* os) { *os << "n=" << c.n; }

class RatioHeuristic : public SolverTest, public ::testing::WithParamInterface<HeuristicCase> {};

// Jobs 3 and 4 (and, for 20 jobs, 14 and 15 too) share one key: they keep
// ascending job order.
INSTANTIATE_TEST_SUITE_P(
    DefaultInstance, RatioHeuristic,
    ::testing::Values(HeuristicCase{6, {1, 3, 4, 2, 5, 0}, 2571.742431640625f, "2571.74243164063"},
                      HeuristicCase{10, {7, 1, 3, 4, 9, 2, 5, 0, 8, 6}, 4591.509765625f, "4591.509765625"},
                      HeuristicCase{20,
                                    {7, 18, 16, 1, 12, 13, 3, 4, 14, 15, 9, 2, 19, 5, 0, 11, 8, 10, 6, 17},
                                    8063.01025390625f,
                                    "8063.01025390625"}));

TEST_P(RatioHeuristic, OrdersByKeyStablyAndShowsTheValue)
{
    const HeuristicCase& c = GetParam();
    problem.n = c.n;
    resetSequences(problem);
    const HeuristicResult r = runRatioHeuristic(problem, nullptr);

    EXPECT_EQ(firstNOf(r.order, c.n), c.order);
    EXPECT_EQ(firstNOf(problem.heuristicSeq, c.n), c.order);
    EXPECT_EQ(r.value, c.value);
    // ratio[v] belongs to the job in slot v and is non-decreasing.
    for (int v = 0; v < c.n; ++v) {
        const int j = c.order[v];
        // The product is formed in long double and narrowed to float once, so the exact comparison
        // does not depend on intermediate rounding. e_j is left out, which ties this check to the
        // default instance.
        EXPECT_EQ(problem.ratio[v], static_cast<float>(static_cast<long double>(problem.L[j]) * problem.b[j]));
        if (v > 0) {
            EXPECT_LE(problem.ratio[v - 1], problem.ratio[v]);
        }
    }
    EXPECT_EQ(numberText(r.value), c.valueText);
}

TEST_F(SolverTest, RatioHeuristicGivesTheSameResultTwice)
{
    // The second pass starts with the keys and order left by the first, so anything that survives
    // the reset and affects the result would show here.
    for (int run = 0; run < 2; ++run) {
        resetSequences(problem);
        const HeuristicResult r = runRatioHeuristic(problem, nullptr);
        EXPECT_EQ(sequenceText("", r.order.data(), problem.n), "  7  1  3  4  9  2  5  0  8  6");
        EXPECT_EQ(r.value, 4591.509765625f);
    }
}

TEST_F(SolverTest, SortByRatioExchangesOnlyStrictlyLowerKeys)
{
    problem.n = 6;
    struct Case {
        std::array<float, 6> keys;
        std::vector<int> order;
    };
    // In the last case the two -1 keys put jobs 2 and 5 first, then come job 0 at -0.5, jobs 1 and
    // 3 at 0, and job 4 at 3.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},        // ascending: nothing moves
        {{6, 5, 4, 3, 2, 1}, {5, 4, 3, 2, 1, 0}},        // strictly descending: reversed
        {{2, 1, 2, 1, 2, 1}, {1, 3, 5, 0, 2, 4}},        // ties keep input order
        {{-0.5f, 0, -1, 0, 3, -1}, {2, 5, 0, 1, 3, 4}},  // negative keys sort like any other
    };
    for (const Case& c : cases) {
        std::array<float, kMaxJobs> keys{};
        std::fill(keys.begin(), keys.end(), 99.0f);
        std::copy(c.keys.begin(), c.keys.end(), keys.begin());
        // The sort rearranges the sequence it finds together with the keys, so each case must
        // start from the identity for the result to read as job numbers.
        problem.heuristicSeq = identitySequence<HeuristicOrder>();
        sortByRatio(problem, keys);
        EXPECT_EQ(firstNOf(problem.heuristicSeq, 6), c.order);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.begin() + 6));
        for (int v = 6; v < kMaxJobs; ++v) EXPECT_EQ(problem.heuristicSeq[v], v) << "slot beyond n touched";
    }
}

// A zero e_j among the first n jobs ends the whole command at that job's
// key: the sequences are already reset, nothing is shown and the genetic
// algorithm does not start (it would draw).
struct ZeroExperienceCase {
    // Picks the error: a nonzero b over a zero e is a division by zero, while zero over zero is an
    // invalid operation.
    float b2;
    FloatErrorKind kind;
    const char* message;
};
void PrintTo(const ZeroExperienceCase& c, std::ostream* os) { *os << c.message; }
class ZeroExperience : public SolverTest, public ::testing::WithParamInterface<ZeroExperienceCase> {};
INSTANTIATE_TEST_SUITE_P(
    Keys, ZeroExperience,
    ::testing::Values(ZeroExperienceCase{0.045f, FloatErrorKind::DivisionByZero, "Floating point division by zero"},
                      ZeroExperienceCase{0.0f, FloatErrorKind::InvalidOperation, "Invalid floating point operation"}));

TEST_P(ZeroExperience, EndsTheCommandBeforeAnythingIsShown)
{
    problem.n = 6;
    problem.populationSize = 60;
    problem.parentPoolSize = 10;
    problem.e[2] = 0;
    problem.b[2] = GetParam().b2;
    // Fills the slots with 19, 18, 17 and so on, so a reset slot differs from an untouched one:
    // slot 0 goes from 19 to 0, while slot 6, beyond the six jobs, keeps 13.
    for (int v = 0; v < kMaxJobs; ++v) problem.bestSeq[v] = static_cast<std::int16_t>(19 - v);

    RecordingOutput out;
    try {
        computeCommand(session, out);
        FAIL() << "no error";
    } catch (const FloatError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind);
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_TRUE(out.parts.empty());
    EXPECT_EQ(randomState(), kRandomStartState) << "the genetic algorithm ran";
    EXPECT_EQ(firstNOf(problem.bestSeq, 6), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "sequences not reset";
    EXPECT_EQ(problem.bestSeq[6], 13);
    // The error comes before the sort, so slot 0 still holds job 0's own key; in a completed
    // six-job run job 0 is ordered last.
    EXPECT_EQ(problem.ratio[0], 0.06f * 0.06f) << "keys before the failing job are stored";
}

TEST_F(SolverTest, ZeroExperienceBeyondTheJobCountHasNoEffect)
{
    // With six jobs only e_0 to e_5 are divided by, so the value must equal that of the six-job
    // case above.
    problem.n = 6;
    problem.e[7] = 0;
    resetSequences(problem);
    EXPECT_EQ(runRatioHeuristic(problem, nullptr).value, 2571.742431640625f);
}

}  // namespace
