// The two compute commands with their results as numbers, for tests and
// tools; runComputeCommand and runEnumerationCommand are these with the
// numbers dropped.
#pragma once

#include "solvers/commands.h"
#include "solvers/enumeration.h"
#include "solvers/genetic.h"
#include "solvers/heuristic.h"

namespace learnsched {

struct ComputeResult {
    HeuristicResult heuristic{};
    GeneticRun genetic{};  // with the swap descent's result
};

// The first "Oblicz": run limits checked before anything else, then
// resetSequences, ratio heuristic, genetic algorithm and swap descent, with
// each distinct power-function report forwarded once.
ComputeResult computeCommand(CommandOutput& out);

// The second "Oblicz": the complete enumeration, with each distinct
// power-function report forwarded once.
EnumerationResult enumerationCommand(CommandOutput& out);

}  // namespace learnsched
