// The lab's records: an instance with its identity, a configuration (of the
// built-in genetic algorithm or of an external solver), the key of one run
// and what one run gives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/instance.h"
#include "model/problem_state.h"

namespace learnsched::lab {

// An instance id is a plain name: letters, digits, '-', '_' and '.', not
// starting with '.', 1 to 100 bytes. Ids name exported files, so nothing
// else may ever be one.
bool isPlainName(std::string_view id);
// A configuration or solver name as the tables and messages can show it:
// 1 to 200 bytes of UTF-8 without control characters.
bool isShowableName(std::string_view name);

struct LabInstance {
    std::string id;      // a plain name, unique within the experiment
    std::string source;  // "draw seed=7 n=20 preset=1 k=3" or the file's path
    Instance jobs;
};

// The solver of the built-in runs.
inline constexpr std::string_view kBuiltInSolver = "genetic";

// One configuration of the experiment. For the built-in genetic algorithm:
// the window's parameter fields as a run uses them. For an external solver:
// its command, its time limit and its parameters in the file's order.
struct Configuration {
    std::string id;  // "c1", "c2", ... or the name given; "SOLVER" or "SOLVER:c1", ...
    std::string solver{kBuiltInSolver};

    std::int32_t los = 5000, lpokolen = 20, prodzicielska = 1000, pmutacji = 10;
    // The first cut point; none means the window's own cut points for the
    // instance's n (n div 2 - 1), which the job-count field sets whenever it
    // is left.
    std::optional<std::int32_t> pmx1;

    std::vector<std::string> command;  // argv, the first word as written in the file
    std::string executable;            // the first word found (not stored: each reader finds it anew)
    double timeLimit = 0;              // seconds of wall time per run
    std::vector<std::pair<std::string, std::string>> parameters;  // "--NAME VALUE", in order

    bool builtIn() const { return solver == kBuiltInSolver; }
    std::int32_t pmxStartFor(std::int32_t n) const { return pmx1 ? *pmx1 : n / 2 - 1; }
    // Built-in: "los=5000 lpokolen=20 prodzicielska=1000 pmx1=auto pmutacji=10";
    // external: "solver=tabu tenure=5 moves=1000" (what a run's seed comes from).
    std::string describe() const;
    bool sameParameters(const Configuration& o) const
    {
        return solver == o.solver && los == o.los && lpokolen == o.lpokolen && prodzicielska == o.prodzicielska &&
               pmx1 == o.pmx1 && pmutacji == o.pmutacji && command == o.command && timeLimit == o.timeLimit &&
               parameters == o.parameters;
    }
};

// A combination of a parameter grid that a field rule refuses, left out by
// `infeasible = "skip"`: its parameters and the rule it breaks.
struct SkippedConfiguration {
    std::string parameters, rule;
    bool operator==(const SkippedConfiguration&) const = default;
};

// One run of the design: indices into the experiment's instances and
// configurations, and the replicate 0..replications-1.
struct RunKey {
    std::int32_t instance = 0, config = 0, replicate = 0;
};

struct TraceRow {
    std::int32_t generation = 0;
    float best = 0;
    double mean = 0;
    float worst = 0;
};

// A point of an external solver's own trace: its best value after that
// many seconds.
struct TimePoint {
    double seconds = 0;
    double cmax = 0;
};

enum class RunStatus { Ok, Failed, Timeout, Invalid };
// "ok", "failed", "timeout", "invalid"
const char* statusName(RunStatus s);
std::optional<RunStatus> statusByName(std::string_view name);

// What one run gives. Every run has a status, and an ok run a Cmax with
// its order (for the built-in runs, the genetic algorithm's best). The
// built-in runs also give the heuristic's and the hybrid's values and the
// convergence trace by generation; the external ones what the solver
// claimed, how it ended and its trace by time.
struct RunOutcome {
    RunStatus status = RunStatus::Ok;
    float cmax = 0;
    std::string order;

    float heuristicCmax = 0, gaCmax = 0, hybridCmax = 0;
    std::string heuristicOrder, gaOrder, hybridOrder;
    std::vector<TraceRow> trace;

    std::optional<double> claimedCmax;
    std::optional<std::int32_t> exitCode;  // the exit code, or minus the signal that ended it
    std::string stderrTail;                // the last 4 KiB of standard error, of runs that are not ok
    std::string message;                   // why a run is not ok, in the lab's words
    std::vector<TimePoint> timeTrace;

    double timeS = 0;  // wall time of the run, filled by the runner
    double cpuS = 0;   // processor time of the run (its thread, or the solver's processes)
};

// Asks the runs of an experiment to end early. Lock-free, so that a signal
// handler may set it; the runs poll it at their cancel checks.
class StopToken {
public:
    // reason: a signal's number, or any other non-zero value.
    void request(int reason) noexcept { reason_.store(reason != 0 ? reason : -1); }
    // The reason given, or 0 while no stop was asked for.
    int requested() const noexcept { return reason_.load(); }

private:
    std::atomic<int> reason_{0};
    static_assert(std::atomic<int>::is_always_lock_free);
};

// One run on an instance with a configuration from the 32-bit random state
// `seed`. Called from many threads at once; ends early (by throwing
// CommandCancelled) once `stop` says so.
using RunFunction =
    std::function<RunOutcome(const Instance&, const Configuration&, std::uint32_t seed, const StopToken& stop)>;

struct Optimum {
    float cmax = 0;
    std::string order;
};
// The exact optimum of an instance (the complete enumeration), ending early
// the same way.
using OptimumFunction = std::function<Optimum(const Instance&, const StopToken& stop)>;

// A job order as the lab writes it: "3 0 2 1 ...", 0-based indices in the
// instance's job order, separated by one blank.
std::string orderText(const std::vector<int>& order);
// The order of that text, when it is a permutation of 0..n-1; else none.
std::optional<std::vector<int>> parseOrder(std::string_view text, int n);

}  // namespace learnsched::lab
