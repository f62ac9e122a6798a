#include <gtest/gtest.h>

#include <string>

#include "model/field_rules.h"

using namespace learnsched;

namespace {

RunParameters parameters(std::int32_t population, std::int32_t generations, std::int32_t pool, std::int32_t start,
                         std::int32_t end)
{
    RunParameters p;
    p.populationSize = population;
    p.generationCount = generations;
    p.parentPoolSize = pool;
    p.pmxStart = start;
    p.pmxEnd = end;
    p.mutationThreshold = -5;  // any threshold is kept
    return p;
}

}  // namespace

// The first rule a value breaks names its field and the rule; values the
// fields keep give no text. The bounds sit where the window's fields put
// them: 50, 2, 10 .. 0.2 x population (a fifth passes), 0 .. n - 3.
TEST(FieldRules, TheFirstRefusalNamesItsField)
{
    struct Case {
        RunParameters p;
        int n;
        std::string refusal;
    };
    const Case cases[] = {
        {parameters(5000, 20, 1000, 4, 6), 10, ""},
        {parameters(50, 2, 10, 0, 2), 6, ""},
        {parameters(55, 2, 11, 3, 5), 6, ""},
        {parameters(49, 1, 9, 9, 11), 10, "los = 49: pole los zamienia liczbę mniejszą niż 50 na 5000"},
        {parameters(5000, 1, 9, 4, 6), 10, "lpokolen = 1: pole lpokolen zamienia liczbę mniejszą niż 2 na 20"},
        {parameters(52, 20, 11, 4, 6), 10,
         "prodzicielska = 11: pole prodzicielska przyjmuje tylko liczby od 10 do 0,2 × los (10)"},
        {parameters(5000, 20, 1000, 8, 10), 10,
         "pmx1 = 8: pola pmx1 i pmx2 przyjmują przy n = 10 tylko pmx1 od 0 do 7 (pmx2 = pmx1 + 2 od 3 do 9)"},
        {parameters(5000, 20, 1000, -1, 1), 10,
         "pmx1 = -1: pola pmx1 i pmx2 przyjmują przy n = 10 tylko pmx1 od 0 do 7 (pmx2 = pmx1 + 2 od 3 do 9)"},
        {parameters(5000, 20, 1000, 4, 7), 10,
         "pmx2 = 7: pola pmx1 i pmx2 trzymają punkty krzyżowania zawsze o 2 od siebie (tu: pmx2 = 6)"},
    };
    for (const Case& c : cases) EXPECT_EQ(fieldRuleViolation(c.p, c.n), c.refusal) << c.refusal;
}

// A typed cut point equal to the other one is refused even inside the
// range: typed one after the other, pmx1 5 then 7 resets, 7 again is kept.
TEST(FieldRules, ACutPointEqualToTheOtherIsRefused)
{
    EXPECT_TRUE(cutStartAccepted(5, 6, 10));
    EXPECT_FALSE(cutStartAccepted(7, 7, 10));
    EXPECT_TRUE(cutStartAccepted(7, 6, 10));
    EXPECT_FALSE(cutEndAccepted(4, 4, 10));
    EXPECT_TRUE(cutEndAccepted(3, 4, 10));
    EXPECT_FALSE(cutEndAccepted(10, 4, 10));
    EXPECT_EQ(jobCountCutPoints(15).start, 6);
    EXPECT_EQ(jobCountCutPoints(15).end, 8);
}
