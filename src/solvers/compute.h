// The two compute commands with their results as numbers. computeRun and
// enumerationRun take their inputs explicitly (tests, tools, the lab);
// computeCommand and enumerationCommand are the window's commands, which
// bind the process-wide record and random stream once and pass them down.
// Errors (learnsched::Error and its kinds) escape to the caller, which shows
// them; the texts written before the error stay written.
#pragma once

#include "model/instance.h"
#include "model/random_source.h"
#include "solvers/commands.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/genetic.h"
#include "solvers/heuristic.h"

namespace learnsched {

struct ComputeResult {
    HeuristicResult heuristic{};
    GeneticRun genetic{};  // report and convergence trace
    DescentResult descent{};
};

// The first compute command on the record s and the stream `random`:
// run limits checked before anything else, then resetSequences, ratio
// heuristic, the run's memory checked (checkRunMemory), genetic run
// (runGeneticAlgorithm) and swap descent from its best record, each
// method's result handed out as it is found, and each distinct
// power-function report forwarded once.
// Leaves in s exactly what the window's command leaves in the process-wide
// record (sequences, ratio keys), also when it ends early.
// The parts' evaluation decides whether the cost table is built (where it
// applies); the genetic run takes the other parts, and the descent the same
// evaluation.
ComputeResult computeOn(ProblemState& s, RandomStream& random, CommandOutput& out,
                        const GeneticParts& parts = GeneticParts::production(), const PopulationObserver& observe = {});

// The first "Oblicz" on explicit inputs: exactly what the window's command
// computes and shows on that instance and those parameters from that random
// state. The stream advances as the window's would.
ComputeResult computeRun(const Instance& instance, const RunParameters& parameters, RandomStream& random,
                         CommandOutput& out);

// The complete enumeration on an explicit instance: the fast path where it
// applies, else the reference search.
EnumerationResult enumerationRun(const Instance& instance, CommandOutput& out);

// The window's first "Oblicz": computeOn the process-wide record and stream.
ComputeResult computeCommand(CommandOutput& out);

// The window's second "Oblicz": enumerationCommandOn the process-wide
// record.
EnumerationResult enumerationCommand(CommandOutput& out);

// The second "Oblicz" on the record s: the complete enumeration (the fast
// path where it applies), with each distinct power-function report
// forwarded once and the result handed out as it is found.
EnumerationResult enumerationCommandOn(ProblemState& s, CommandOutput& out);

}  // namespace learnsched
