// The two compute commands with their results as numbers. computeOn and
// enumerationOn work on the record, stream and clock they are given;
// computeRun and enumerationRun take an instance and run parameters (tools,
// the lab); computeCommand and enumerationCommand run on a session.
// Errors (learnsched::Error and its kinds) escape to the caller, which shows
// them; the results handed out before the error stay handed out.
#pragma once

#include "model/clock.h"
#include "model/instance.h"
#include "model/random_source.h"
#include "model/session.h"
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

// The first compute command on the record s and the stream `random`, timed
// by `clock`: run limits checked before anything else, then resetSequences,
// ratio heuristic, the run's memory checked (checkRunMemory), genetic run
// (runGeneticAlgorithm) and swap descent from its best record, each
// method's result handed out as it is found, and each distinct
// power-function report forwarded once. Leaves in s exactly what the
// window's command leaves in its session's record (sequences, ratio keys),
// also when it ends early. The parts' evaluation decides whether the cost
// table is built (where it applies); the genetic run takes the other parts,
// and the descent the same evaluation. A table built beforehand for the
// record's jobs (`built`, where CostTable::builtFor says it fits) is used
// instead of building one: the lab builds one per instance and shares it,
// read only, among the runs on it.
ComputeResult computeOn(ProblemState& s, RandomStream& random, const MillisecondClock& clock, CommandOutput& out,
                        const GeneticParts& parts = GeneticParts::production(), const PopulationObserver& observe = {},
                        const CostTable* built = nullptr);

// The second "Oblicz" on the record s: the complete enumeration (the fast
// path where it applies), with each distinct power-function report
// forwarded once and the result handed out as it is found.
EnumerationResult enumerationOn(ProblemState& s, const MillisecondClock& clock, CommandOutput& out);

// The first "Oblicz" on explicit inputs: exactly what the window's command
// computes and shows on that instance and those parameters from that random
// state. The stream advances as the window's would; the times are read from
// the clock given, one of its own by default; `built` as for computeOn.
ComputeResult computeRun(const Instance& instance, const RunParameters& parameters, RandomStream& random,
                         CommandOutput& out, const MillisecondClock& clock = MillisecondClock(),
                         const CostTable* built = nullptr);

// The second "Oblicz" on an explicit instance.
EnumerationResult enumerationRun(const Instance& instance, CommandOutput& out,
                                 const MillisecondClock& clock = MillisecondClock());

// The window's and the driver's commands on their session: its record, its
// stream and its clock.
ComputeResult computeCommand(Session& session, CommandOutput& out);
EnumerationResult enumerationCommand(Session& session, CommandOutput& out);

}  // namespace learnsched
