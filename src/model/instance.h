// The inputs of a run as values: the instance (n and the first n jobs'
// data) and the genetic algorithm's run parameters. The window's commands
// take them from their session's record; the tuning lab and the tests build
// them directly.
#pragma once

#include <array>
#include <cstdint>

#include "model/problem_state.h"
#include "model/random_source.h"

namespace learnsched {

// n and the jobs' data. Only the first n jobs are read; slots n..19 are
// carried along unused.
struct Instance {
    std::int32_t n = 10;
    std::array<float, kMaxJobs> a{}, b{}, L{};
    std::array<std::int32_t, kMaxJobs> e{};

    // Bit for bit over n and the first n jobs (a not-a-number equals itself,
    // -0 differs from +0).
    bool sameJobs(const Instance& other) const;
};

// One job drawn as the draw button draws it: b, e, L and a, in that order,
// each from one 15-bit draw of `random`, within the ranges given.
struct DrawnJob {
    float a = 0.0f, b = 0.0f, L = 0.0f;
    std::int32_t e = 1;
};
DrawnJob drawJob(RandomStream& random, std::int32_t aMax, float bMax, std::int32_t eMax, float LMax);

struct RunParameters {
    std::int32_t populationSize = 5000, parentPoolSize = 1000, generationCount = 20;
    std::int32_t pmxStart = 4, pmxEnd = 6, mutationThreshold = 10;
};

// The instance and the run parameters the record holds.
Instance instanceOf(const ProblemState& s);
RunParameters runParametersOf(const ProblemState& s);

// A record that holds the instance and the run parameters, the shared
// sequences at the identity, everything else at its defaults: what a
// computation on explicit inputs works on.
ProblemState stateOf(const Instance& instance, const RunParameters& parameters);

// The default instance (n = 10, the jobs of the record's defaults).
Instance defaultInstance();

}  // namespace learnsched
