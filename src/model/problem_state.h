// The record that every computation and every field rule works on: the
// instance, the genetic algorithm's run parameters, the generator's ranges
// and the shared job sequences. A session holds one (model/session.h);
// computations on explicit inputs make their own.
#pragma once

#include <array>
#include <cstdint>

#include "model/generator_ranges.h"

namespace learnsched {

inline constexpr int kMaxJobs = 20;

// Orders of jobs: 20 slots of 0-based job indices, the first n meaningful,
// named by what holds them (their widths are the users' program's, and every
// width evaluates to the same bits):
//  - JobSequence: the shared sequences workSeq and bestSeq, through which
//    the methods hand orders to each other, and the enumeration's orders;
//  - HeuristicOrder: heuristicSeq, the order of the ratio heuristic;
//  - Genes: an individual of the genetic algorithm's population.
using JobSequence = std::array<std::int16_t, kMaxJobs>;
using HeuristicOrder = std::array<std::int32_t, kMaxJobs>;
using Genes = std::array<std::int8_t, kMaxJobs>;

// One member of the genetic algorithm's population. Genes n..19 are never
// read; whole-record exchanges carry them along.
struct Individual {
    Genes genes{};
    float cmax = 0.0f;
};

template <typename Seq>
constexpr Seq identitySequence()
{
    Seq s{};
    for (int v = 0; v < kMaxJobs; ++v) s[v] = static_cast<typename Seq::value_type>(v);
    return s;
}

struct ProblemState {
    // Instance. b and L are the singles nearest to the decimals; L equals b
    // job by job in the default instance.
    std::int32_t n = 10;
    std::array<float, kMaxJobs> a = {380, 320, 430, 650, 350, 442, 450, 620, 500, 450,
                                     430, 380, 320, 230, 350, 450, 642, 150, 220, 300};
    std::array<float, kMaxJobs> b = {0.06f,  0.02f,  0.045f, 0.03f,  0.03f, 0.056f, 0.08654f,
                                     0.006f, 0.06456f, 0.04f, 0.08f,  0.06f, 0.02f,  0.025f,
                                     0.03f,  0.03f,  0.016f, 0.08654f, 0.006f, 0.05456f};
    std::array<std::int32_t, kMaxJobs> e = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, kMaxJobs> L = b;

    // Run parameters of the genetic algorithm.
    std::int32_t populationSize = 5000;
    std::int32_t parentPoolSize = 1000;
    std::int32_t generationCount = 20;
    std::int32_t pmxStart = 4;
    std::int32_t pmxEnd = 6;
    std::int32_t mutationThreshold = 10;

    // Ranges of the instance generator, at start those of GeneratorRanges.
    std::int32_t aMax = GeneratorRanges{}.aMax;
    float bMax = GeneratorRanges{}.bMax;
    std::int32_t eMax = GeneratorRanges{}.eMax;
    float LMax = GeneratorRanges{}.LMax;

    // Shared sequences through which the methods hand orders to each other.
    JobSequence workSeq = identitySequence<JobSequence>();
    JobSequence bestSeq = identitySequence<JobSequence>();
    HeuristicOrder heuristicSeq = identitySequence<HeuristicOrder>();
    std::array<float, kMaxJobs> ratio{};
};

// Slots 0..n-1 of workSeq, bestSeq and heuristicSeq become the identity;
// slots n..19 stay as they are.
void resetSequences(ProblemState& s);

}  // namespace learnsched
