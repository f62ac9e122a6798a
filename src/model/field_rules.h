// What the window's fields do with a typed value when they are left, as
// functions of the values alone. The form's exit handlers apply them, and
// the lab checks its configurations against them, so the two cannot
// disagree. A refused value is either replaced (the field shows the reset
// value, which is stored) or only shown replaced (the job-count and job
// fields: the stored value stays as it was); the form decides the texts.
#pragma once

#include <cstdint>
#include <string>

#include "model/instance.h"

namespace learnsched {

// los: a population of at least 50; below that, 5000.
inline constexpr std::int32_t kSmallestPopulation = 50;
inline constexpr std::int32_t kPopulationReset = 5000;
constexpr bool populationAccepted(std::int32_t typed) { return typed >= kSmallestPopulation; }

// lpokolen: at least 2 generations; below that, 20.
inline constexpr std::int32_t kFewestGenerations = 2;
inline constexpr std::int32_t kGenerationsReset = 20;
constexpr bool generationsAccepted(std::int32_t typed) { return typed >= kFewestGenerations; }

// prodzicielska: a pool from 10 to a fifth of the population, compared at
// extended precision with the double nearest to 0.2, which lies just above
// one fifth: a pool of exactly a fifth passes. A refused pool becomes the
// integer part of that product. Compared with the population in force when
// the field is left; a later change of the population does not compare
// them again.
inline constexpr std::int32_t kSmallestParentPool = 10;
bool parentPoolAccepted(std::int32_t typed, std::int32_t populationSize);
std::int32_t parentPoolReset(std::int32_t populationSize);

// pmx1 and pmx2: the crossover's cut points, always two apart, with
// 0 <= start <= n - 3. A typed start is refused when it equals the current
// end or lies outside that range; a typed end when it equals the current
// start or lies outside 3..n-1. A refusal, and every exit of the job-count
// field, puts them at n div 2 - 1 and n div 2 + 1.
struct CutPoints {
    std::int32_t start = 4;
    std::int32_t end = 6;
};
constexpr CutPoints jobCountCutPoints(std::int32_t n) { return {n / 2 - 1, n / 2 + 1}; }
constexpr bool cutStartInRange(std::int32_t start, std::int32_t n) { return start >= 0 && start <= n - 3; }
constexpr bool cutStartAccepted(std::int32_t typed, std::int32_t currentEnd, std::int32_t n)
{
    return typed != currentEnd && cutStartInRange(typed, n);
}
constexpr bool cutEndAccepted(std::int32_t typed, std::int32_t currentStart, std::int32_t n)
{
    return typed != currentStart && typed >= 3 && typed <= n - 1;
}

// MaskEdit1: a job count of 6 to 20; otherwise n stays as it was.
inline constexpr std::int32_t kFewestJobs = 6;
constexpr bool jobCountAccepted(std::int32_t typed) { return typed >= kFewestJobs && typed <= kMaxJobs; }

// a1..a20: a positive base time; otherwise the job's a stays.
constexpr bool baseTimeAccepted(long double typed) { return typed > 0; }

// e1..e20: an experience contribution below 100; otherwise the job's e
// stays.
inline constexpr std::int32_t kExperienceLimit = 100;
constexpr bool experienceAccepted(std::int32_t typed) { return typed < kExperienceLimit; }

// Why the window's fields, typed with these run parameters for n jobs,
// would refuse or change one of them (in Polish, naming the field and its
// rule), or an empty text when they keep every value as it is. The
// mutation threshold is kept whatever it is.
std::string fieldRuleViolation(const RunParameters& parameters, std::int32_t n);

}  // namespace learnsched
