// The lab's run and optimum functions on the solvers.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lab/types.h"
#include "solvers/cost_table.h"

namespace learnsched::lab {

// The cost tables of an experiment's instances, one per instance, shared by
// every run on it: each is built once, by the first run that asks for it
// (a run asking meanwhile waits for it), and only read afterwards, so any
// number of runs use it at once. A run on a table computes exactly what it
// computes on a table of its own.
class InstanceTables {
public:
    // Tables for these instances, which must outlive this object.
    explicit InstanceTables(const std::vector<LabInstance>& instances);
    InstanceTables(const InstanceTables&) = delete;
    InstanceTables& operator=(const InstanceTables&) = delete;

    // The table of `jobs` when it is the instance of one of the given ones
    // (that very object), nullptr when it is not or no table applies to it.
    const CostTable* tableFor(const Instance& jobs) const;

private:
    struct Slot {
        std::once_flag built;
        std::optional<CostTable> table;
    };
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unordered_map<const Instance*, Slot*> byInstance_;  // fixed once constructed
};

// One run: the first compute command of a fresh window holding this
// instance and configuration, after the random state was set to `seed`.
// The built-in genetic algorithm's configurations only. `table`: the
// instance's cost table, built beforehand (computeOn says when it is used).
RunOutcome solverRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop,
                     const CostTable* table = nullptr);
// One run of any configuration: the built-in one above, or an external
// solver's (externalRun).
RunOutcome labRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop);
// labRun with the built-in runs on their instance's table from `tables`,
// which must outlive the function.
RunFunction labRunsOn(const InstanceTables& tables);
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
