/*
 * Tests run parameters against the field rules and reports the first one broken as a Polish
 * sentence, or an empty text. The pool's acceptance test and its reset value come from one shared
 * product, so they use the same limit.
 */
#include "model/field_rules.h"

#include "model/random_source.h"

namespace learnsched {

namespace {
long double fifthOf(std::int32_t populationSize)
{
    return static_cast<long double>(0.2) * static_cast<long double>(populationSize);
}
}  // namespace

bool parentPoolAccepted(std::int32_t typed, std::int32_t populationSize)
{
    // For a population of 54 the limit is about 10.8, so 10 passes and 11 is refused.
    return typed >= kSmallestParentPool && static_cast<long double>(typed) <= fifthOf(populationSize);
}

std::int32_t parentPoolReset(std::int32_t populationSize) { return truncToInt(fifthOf(populationSize)); }

std::string fieldRuleViolation(const RunParameters& p, std::int32_t n)
{
    using std::to_string;
    if (!populationAccepted(p.populationSize))
        return "los = " + to_string(p.populationSize) + ": pole los zamienia liczbę mniejszą niż " +
               to_string(kSmallestPopulation) + " na " + to_string(kPopulationReset);
    if (!generationsAccepted(p.generationCount))
        return "lpokolen = " + to_string(p.generationCount) + ": pole lpokolen zamienia liczbę mniejszą niż " +
               to_string(kFewestGenerations) + " na " + to_string(kGenerationsReset);
    // Tested after the population, whose minimum of 50 leaves room for the smallest pool of 10.
    if (!parentPoolAccepted(p.parentPoolSize, p.populationSize))
        return "prodzicielska = " + to_string(p.parentPoolSize) + ": pole prodzicielska przyjmuje tylko liczby od " +
               to_string(kSmallestParentPool) + " do 0,2 × los (" + to_string(parentPoolReset(p.populationSize)) +
               ")";
    if (!cutStartInRange(p.pmxStart, n))
        return "pmx1 = " + to_string(p.pmxStart) + ": pola pmx1 i pmx2 przyjmują przy n = " + to_string(n) +
               " tylko pmx1 od 0 do " + to_string(n - 3) + " (pmx2 = pmx1 + 2 od 3 do " + to_string(n - 1) + ")";
    // The start has already passed its range, so this equality also holds the end to at most n -
    // 1.
    if (p.pmxEnd != p.pmxStart + 2)
        return "pmx2 = " + to_string(p.pmxEnd) + ": pola pmx1 i pmx2 trzymają punkty krzyżowania zawsze o 2 od siebie (tu: pmx2 = " +
               to_string(p.pmxStart + 2) + ")";
    return {};
}

}  // namespace learnsched
