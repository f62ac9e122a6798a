// Runs of a researcher's own solver: any program that reads an instance
// file and prints a job order (docs/solver-protocol.md). The lab starts it
// without a shell, in a fresh scratch folder, in a process group of its
// own that is killed whole at the time limit, at a stop and when its first
// process ends; it reads what the program prints, checks it and evaluates
// the order itself, with the window's evaluation and rounding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/types.h"

namespace learnsched::lab {

// What the lab takes from a solver's standard output: the order, the value
// it claims, its trace. A line that is none of these, no order, two orders
// or one that is not a permutation of 0..n-1 makes the run invalid.
struct SolverAnswer {
    std::vector<int> order;
    std::optional<double> claimedCmax;
    std::vector<TimePoint> trace;
    std::string error;  // why the answer is not valid; empty when it is
};
SolverAnswer parseSolverOutput(std::string_view output, int n);

// The program a command's first word names: relative to baseDir when the
// word holds a '/', else found on the PATH. Throws learnsched::Error naming
// the word when there is no such executable file.
std::string findSolverProgram(const std::string& word, const std::string& baseDir);

// The limits of one run.
struct SolverLimits {
    std::size_t maxOutput = 16 * 1024 * 1024;  // bytes on standard output
    std::size_t stderrTail = 4096;             // bytes of standard error kept
    double killGrace = 2.0;                    // seconds from SIGTERM to SIGKILL
};

// The argv of one run: the command, then --instance FILE --seed S
// --time-limit T and the configuration's parameters.
std::vector<std::string> solverArguments(const Configuration& c, const std::string& instanceFile, std::uint32_t seed);

// One run of the configuration's solver on the instance. Returns its
// outcome (every status; an ok run with its evaluated Cmax); throws
// CommandCancelled when `stop` asks for it (the solver's processes killed,
// its folder removed), learnsched::Error when the lab itself cannot start
// it (no scratch folder, no process).
RunOutcome externalRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop,
                       const SolverLimits& limits = {});

// The time limit's text on the command line: the shortest text that reads
// back to the same double.
std::string timeLimitText(double seconds);

}  // namespace learnsched::lab
