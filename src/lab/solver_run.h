// The lab's run and optimum functions on the solvers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lab/types.h"

namespace learnsched::lab {

// One run: the first compute command of a fresh window holding this
// instance and configuration, after the random state was set to `seed`.
// The built-in genetic algorithm's configurations only.
RunOutcome solverRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop);
// One run of any configuration: the built-in one above, or an external
// solver's (externalRun).
RunOutcome labRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop);
// The complete enumeration of the instance.
Optimum solverOptimum(const Instance& jobs, const StopToken& stop);
// The window's fields a replay of the run types, in order, after the
// instance is loaded (which sets the job count and the cut points) and
// before the random state is set and the first compute command runs:
// (field name, text) pairs.
std::vector<std::pair<std::string, std::string>> replayFields(const Instance& jobs, const Configuration& c);
// The learnsched-cli steps that replay the run from the instance's file,
// each word quoted for the shell.
std::string replaySteps(const std::string& instanceFile, const Instance& jobs, const Configuration& c,
                        std::uint32_t seed);

}  // namespace learnsched::lab
