// The swap descent (the hybrid): every sequence one exchange of two jobs
// away from the genetic algorithm's best individual is tried, and the best
// of them, or the individual itself, is shown.
#pragma once

#include "model/problem_state.h"
#include "solvers/commands.h"
#include "solvers/evaluator.h"

namespace learnsched {

// What the genetic algorithm hands to the descent besides workSeq and
// bestSeq (which hold the same genes): the best individual's stored cmax and
// its genes.
struct DescentStart {
    float cmax = 0.0f;  // descentCmax at the start
    Genes seq{};        // descentSeq at the start; the first n slots count
};

struct DescentResult {
    float value = 0.0f;  // descentCmax at the end, as SGCmax shows it
    Genes seq{};         // descentSeq at the end, as wynikhg shows it
};

// The n(n-1)/2 trials d = 1..n-1, i = 0..n-d-1 on s.bestSeq (read only),
// each built in s.workSeq; a trial at least as good as the best so far
// (equal counts) replaces it. A trial whose value is not a number raises
// "Invalid floating point operation". Progress counted in trials
// (Phase::Descent), and a cancel poll, once per distance.
DescentResult swapDescent(ProblemState& s, const DescentStart& start, CommandOutput& out,
                          const Evaluator& evaluate);

}  // namespace learnsched
