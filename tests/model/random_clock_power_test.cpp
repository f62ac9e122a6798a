#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/clock.h"
#include "model/number_text.h"
#include "model/power.h"
#include "model/random_source.h"

using namespace learnsched;

TEST(RandomSource, FirstTenValuesFromTheStartState)
{
    RandomStream random;  // a fresh session's
    const std::vector<int> want = {130, 10982, 1090, 11656, 7117, 17595, 6415, 22948, 31126, 9004};
    std::vector<int> got;
    for (int i = 0; i < 10; ++i) got.push_back(random.next15());
    EXPECT_EQ(got, want);
    // The start state is 1 advanced once.
    random.setState(1);
    random.next15();
    EXPECT_EQ(random.state(), kRandomStartState);
    // A jump of k steps is k steps.
    for (std::int64_t k : {0, 1, 190, 12160}) {
        RandomStream stepped(12345u);
        for (std::int64_t i = 0; i < k; ++i) stepped.next15();
        EXPECT_EQ(RandomStream::jump(k).from(12345u), stepped.state()) << k;
    }
}

TEST(RandomSource, TruncationAndUniformDraw)
{
    EXPECT_EQ(truncToInt(2.9L), 2);
    EXPECT_EQ(truncToInt(-2.9L), -2);
    EXPECT_EQ(truncToInt(7.0L), 7);
    EXPECT_EQ(truncToInt(3e10L), INT32_MIN);
    EXPECT_EQ(truncToInt(NAN), INT32_MIN);
    // c = 1, k = 9 covers 1..9.
    EXPECT_EQ(uniformDraw(0, 9, 1), 1);
    EXPECT_EQ(uniformDraw(3640, 9, 1), 1);
    EXPECT_EQ(uniformDraw(3641, 9, 1), 2);
    EXPECT_EQ(uniformDraw(32767, 9, 1), 9);
    // Large factors stay exact: the product is formed in 64 bits.
    EXPECT_EQ(uniformDraw(32767, 2000000000, 0), 1999938964);
    // The integer shortcut agrees with the truncation it stands for, also
    // where truncation toward zero is not the floor (negative values) and
    // where the result leaves the 32-bit range.
    for (std::int32_t r : {0, 1, 3640, 3641, 16384, 32767})
        for (std::int64_t k : {0LL, 1LL, 9LL, 1000LL, -7LL, 4000000000LL, 70000LL * 32768})
            for (std::int32_t c : {0, 1, -5, 2147483000})
                EXPECT_EQ(uniformDraw(r, k, c),
                          truncToInt(static_cast<long double>(static_cast<std::int64_t>(r) * k) / 32768 + c))
                    << r << " " << k << " " << c;
}

TEST(MillisecondClock, WorkedTimes)
{
    struct Case { std::int32_t start, end; const char* shown; };
    const Case cases[] = {
        {0, 0, "0"},
        {0, 15, "0.015"},
        {16, 1234, "1.21799999924004"},
        {1234, 16250, "15.0160000324249"},
        {1234, 1234, "3.24249267835003E-8"},
        {500, 500, "1.04083408558608E-17"},
        {60000, 75000, "15"},
    };
    for (const auto& c : cases) {
        const float start = static_cast<float>(secondsFromMillis(c.start));
        EXPECT_EQ(numberText(elapsedSecondsBetween(start, c.end)), c.shown) << c.start << " " << c.end;
    }
}

TEST(MillisecondClock, ReadingsComeFromTheInstalledSource)
{
    MillisecondClock clock;
    clock.setMillisSource([] { return 1234; });
    EXPECT_EQ(clock.millis(), 1234);
    const float start = static_cast<float>(clock.seconds());
    EXPECT_EQ(numberText(clock.elapsedSeconds(start)), "3.24249267835003E-8");
    // A copy reads what the original reads.
    const MillisecondClock copy = clock;
    EXPECT_EQ(copy.millis(), 1234);
    clock.setMillisSource(nullptr);
    EXPECT_GE(clock.millis(), 0);
}

TEST(Power, SpecialCasesAndReports)
{
    std::vector<std::string> reports;
    const PowReporter reporter = [&](const std::string& t) { reports.push_back(t); };
    struct Case { double x, y; long double want; const char* report; };
    const Case cases[] = {
        {0, 0.7, 0, nullptr},
        {0, 0, 1, "pow: DOMAIN error"},
        {0, -1, INFINITY, "pow: DOMAIN error"},
        {-2, 3, -8, nullptr},
        {-2, 2, 4, nullptr},
        {5, 0, 1, nullptr},
        {-5, 0, 1, nullptr},
        {4, 0.5, 2, nullptr},
        {1, 0.03f, 1, nullptr},
        {10, 400, INFINITY, "pow: OVERFLOW error"},
        {10, -400, 0, nullptr},
    };
    for (const auto& c : cases) {
        reports.clear();
        EXPECT_EQ(learnsched::pow(c.x, c.y, &reporter), c.want) << c.x << "^" << c.y;
        if (c.report)
            EXPECT_EQ(reports, std::vector<std::string>{c.report}) << c.x << "^" << c.y;
        else
            EXPECT_TRUE(reports.empty()) << c.x << "^" << c.y;
    }
    reports.clear();
    EXPECT_TRUE(std::isnan(learnsched::pow(-8, 0.5, &reporter)));
    EXPECT_EQ(reports, std::vector<std::string>{"pow: DOMAIN error"});
    // Without a reporter the report is dropped, and the value is the same.
    EXPECT_EQ(learnsched::pow(0, 0, nullptr), 1.0L);
    // Extended precision, not rounded to double.
    EXPECT_EQ(learnsched::pow(2, 0.5, nullptr), std::sqrt(2.0L));
}
