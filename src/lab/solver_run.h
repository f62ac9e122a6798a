// The lab's run and optimum functions on the solvers.
#pragma once

#include <string>

#include "lab/types.h"

namespace learnsched::lab {

// One run: the first compute command of a fresh window holding this
// instance and configuration, after the random state was set to `seed`.
RunOutcome solverRun(const JobData& jobs, const Configuration& c, std::uint32_t seed);
// The complete enumeration of the instance.
Optimum solverOptimum(const JobData& jobs);
// The learnsched-cli steps that replay the run from the instance's file.
std::string replaySteps(const std::string& instanceFile, const JobData& jobs, const Configuration& c,
                        std::uint32_t seed);

}  // namespace learnsched::lab
