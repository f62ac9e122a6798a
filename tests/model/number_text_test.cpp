/*
 * Checks the conversions between numbers and their text in both directions: extended values,
 * 32-bit integers and job sequences to text, and typed text back to numbers. The floating point
 * tables are written with a point and run once for each decimal separator, with input and expected
 * text rewritten to match. Refused input is compared by its full error message, so the quoted text
 * counts as well as the refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "model/errors.h"
#include "model/number_text.h"

using namespace learnsched;

namespace {
struct Separator : ::testing::TestWithParam<char> {
    NumberFormat format() const { return {GetParam()}; }
    // Works on its own copy and replaces each point; commas already there stay, so "1,000.5"
    // becomes "1,000,5" under the comma.
    std::string withSep(std::string s) const
    {
        for (char& c : s)
            if (c == '.') c = GetParam();
        return s;
    }
};

// Gives "no error" when parse returns, so a text wrongly accepted shows up as a plain mismatch of
// strings. An exception other than ConversionError is not caught here.
std::string conversionMessage(auto parse, std::string_view text)
{
    try {
        parse(text);
    } catch (const ConversionError& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

TEST_P(Separator, NumberTextTable)
{
    struct Case { long double x; const char* text; };
    // The text carries at most 15 significant digits: 999999999999999.5 rounds up to 1E15. Values
    // with the f suffix are singles widened to extended, which is why 0.1f shows
    // 0.100000001490116. The product 1e300L * 1e300L lies beyond double, so a detour through
    // double would give INF instead of 1E600.
    const Case cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {-7.0L, "-7"},
        {380.0L, "380"},
        {4591.509765625L, "4591.509765625"},
        {0.1f, "0.100000001490116"},
        {0.06f, "0.0599999986588955"},
        {1234.567f, "1234.56701660156"},
        {2.0L / 3.0L, "0.666666666666667"},
        {-1.0L / 3.0L, "-0.333333333333333"},
        {0.0001L, "0.0001"},
        {0.000125L, "0.000125"},
        {0.00001L, "1E-5"},
        {0.00001f, "9.99999974737875E-6"},
        {999999999999999.0L, "999999999999999"},
        {999999999999999.5L, "1E15"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {1.5e20f, "1.50000003006132E20"},
        {2571.742431640625L, "2571.74243164063"},
        {1e300L * 1e300L, "1E600"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
        {NAN, "NAN"},
        {-NAN, "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.x, format()), withSep(c.text));
}

TEST_P(Separator, ParseFloatTable)
{
    struct Case { const char* text; long double value; };
    const Case cases[] = {
        {" 1.5", 1.5L}, {"1.5 ", 1.5L}, {"-.5", -0.5L}, {".", 0.0L}, {"5.", 5.0L},
        {"1E3", 1000.0L}, {"2e", 2.0L}, {"1e-2", 0.01L}, {"+7", 7.0L}, {"1e499", 1e499L},
        {"0.5", 0.5L}, {"1E0000000000000000003", 1000.0L},
    };
    // Exact equality on long double: 0.01L has more bits than a double holds, so parsing through
    // double would fail here.
    for (const auto& c : cases) EXPECT_EQ(parseFloat(withSep(c.text), format()), c.value) << c.text;
    for (const char* bad : {"1,000.5", "abc", "", " ", "1E5000", "1e500", "-", "1.5x", "1 5", "e5", "1e+-2"}) {
        const std::string t = withSep(bad);
        if (t == "1,000,5") continue;  // not a distinct case under the comma
        EXPECT_EQ(conversionMessage([this](std::string_view x) { return parseFloat(x, format()); }, t),
                  "'" + t + "' is not a valid floating point value");
    }
}

// More digits than an extended value holds as a whole number, or more
// fraction digits than its power of ten reaches: a long fraction still
// reads as its value; only a value beyond the range fails.
TEST_P(Separator, ParseFloatDigitsBeyondTheAccumulation)
{
    // An extended value ends near 1.19e4932, so a 1 with 4940 zeros overflows if all digits are
    // gathered into one whole number.
    const std::string zeros(4940, '0');
    EXPECT_EQ(parseFloat(withSep("1." + zeros), format()), 1.0L);
    EXPECT_EQ(parseFloat(withSep("-0.5" + zeros + "e2"), format()), -50.0L);
    // 12 with 4940 zeros is 1.2e4941, out of range by itself; the exponent -499 brings it back to
    // 1.2e4442.
    EXPECT_EQ(parseFloat(withSep("12" + zeros + "e-499"), format()), 1.2e4442L);
    // A tiny value with more fraction digits than the power of ten reaches.
    EXPECT_EQ(parseFloat(withSep("0." + std::string(4931, '0') + "50"), format()), 5.0e-4932L);
    EXPECT_EQ(parseFloat(withSep("-0." + zeros + "25e499"), format()), -2.5e-4442L);
    const std::string beyond = withSep("12" + zeros);
    EXPECT_EQ(conversionMessage([this](std::string_view t) { return parseFloat(t, format()); }, beyond),
              "'" + beyond + "' is not a valid floating point value");
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, Separator, ::testing::Values('.', ','));

TEST(NumberText, CommaLocale)
{
    const NumberFormat comma{','};
    EXPECT_EQ(numberText(2345.5L, comma), "2345,5");
    EXPECT_EQ(parseFloat("2345,5", comma), 2345.5L);
    EXPECT_THROW(parseFloat("2345.5", comma), ConversionError);
}

TEST(NumberText, IntegerText)
{
    EXPECT_EQ(integerText(0), "0");
    EXPECT_EQ(integerText(-42), "-42");
    EXPECT_EQ(integerText(INT32_MIN), "-2147483648");
}

TEST(NumberText, ParseIntegerTable)
{
    struct Case { const char* text; std::int32_t value; };
    // Hexadecimal digits fill 32 bits and wrap, so $FFFFFFFF is -1 and its negation 1, while
    // decimal text must lie within the signed range. Leading zeros do not count: $000000001 has
    // nine digits and still reads as 1, but $123456789 is refused below.
    const Case cases[] = {
        {"  42", 42}, {"+42", 42}, {"-0", 0}, {"$1F", 31}, {"0x1f", 31}, {"x1F", 31},
        {"X10", 16}, {"0X10", 16}, {"-$10", -16}, {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1}, {"-$FFFFFFFF", 1},
        {"$000000001", 1}, {"$80000000", INT32_MIN}, {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
    for (const char* bad : {"2147483648", "-2147483649", "42 ", "4 2", "1e3", "12.0", "", " ", "-", "+",
                            "$", "0x", "$123456789", "- 1", "abc", "99999999999999999999", "--1", "$G"}) {
        EXPECT_EQ(conversionMessage(parseInteger, bad), std::string("'") + bad + "' is not a valid integer value");
    }
}

TEST(NumberText, SingleForFieldRefusesValuesBeyondSingleRange)
{
    EXPECT_EQ(singleForField(0.5L, "0.5"), 0.5f);
    EXPECT_EQ(singleForField(3.4e38L, "3.4e38"), 3.4e38f);
    EXPECT_EQ(conversionMessage([](std::string_view t) { return singleForField(1e39L, t); }, "1e39"),
              "'1e39' is not a valid floating point value");
}

TEST(NumberText, SequenceText)
{
    const std::int8_t genes[] = {2, 0, 1, 5, 3, 4};
    const std::int16_t seq16[] = {0, 1, 2, 3, 4, 5};
    const std::int32_t seq32[] = {12, 3};
    // The first argument goes in front once, then each number follows two blanks whatever its
    // width, so this text starts with three blanks.
    EXPECT_EQ(sequenceText(" ", genes, 6), "   2  0  1  5  3  4");
    EXPECT_EQ(sequenceText("", seq16, 6), "  0  1  2  3  4  5");
    EXPECT_EQ(sequenceText("", seq32, 2), "  12  3");
    EXPECT_EQ(sequenceText("", seq32, 0), "");
}
