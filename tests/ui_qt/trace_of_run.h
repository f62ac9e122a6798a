// The convergence trace of a first "Oblicz", recomputed from its population
// by the reference pieces of the run (reference evaluation, literal sort),
// independently of the trace the run records itself: the charts' test holds
// the run's trace against it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/evaluator.h"
#include "solvers/genetic.h"

namespace learnsched::testing {

// The trace of the genetic run a first "Oblicz" makes from this record and
// random state: best and worst rank, and the mean summed in rank order in
// double precision, after the first sort and after each generation.
inline std::vector<TracePoint> traceOfRun(const ProblemState& before, std::uint32_t randomBefore)
{
    ProblemState s = before;
    resetSequences(s);
    RandomStream random(randomBefore);
    const Evaluator evaluate(s);

    Population population(s.populationSize);
    const std::span<Individual> records = population.records();
    std::vector<TracePoint> trace;
    auto record = [&](int g) {
        double sum = 0;
        for (const Individual& x : records) sum += x.cmax;
        trace.push_back({g, records.front().cmax, sum / static_cast<double>(records.size()), records.back().cmax});
    };
    buildInitialPopulation(s, random, records, evaluate);
    sortPopulation(records, 0, population.size() - 1);
    record(0);
    for (int g = 1; g <= s.generationCount; ++g) {
        evolveGeneration(s, random, records, evaluate);
        record(g);
    }
    return trace;
}

}  // namespace learnsched::testing
