// What the lab's benchmarks share: the optima of an experiment's instances
// computed once, before the timing, and handed to runExperiment, so that
// the figures are those of the runs and their writing.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "lab/experiment.h"
#include "lab/runner.h"
#include "lab/store.h"
#include "lab/solver_run.h"
#include "lab/types.h"

namespace learnsched::lab::bench {

inline OptimumFunction precomputedOptima(const Experiment& ex)
{
    const StopToken never;
    std::map<std::string, Optimum> optima;
    for (const auto& i : ex.instances) optima[i.id] = solverOptimum(i.jobs, never);
    return [&ex, optima](const Instance& j, const StopToken& stop) {
        for (const auto& i : ex.instances)
            if (i.jobs.sameJobs(j)) return optima.at(i.id);
        return solverOptimum(j, stop);
    };
}

// The experiment run whole into a fresh store (a file of this process
// under the temporary folder, removed afterwards) with `jobs` threads.
inline RunnerSummary runIntoFreshStore(const Experiment& ex, const RunFunction& run, const OptimumFunction& optimum,
                                       std::int32_t jobs)
{
    const std::string db =
        (std::filesystem::temp_directory_path() / ("bench-lab-" + std::to_string(::getpid()) + ".sqlite")).string();
    std::filesystem::remove(db);
    RunnerSummary sum;
    {
        Store store(db, Store::Mode::Write);
        RunnerOptions opt;
        opt.jobs = jobs;
        opt.progress = false;
        sum = runExperiment(ex, ex.name + ".toml", store, run, optimum, opt);
    }
    std::filesystem::remove(db);
    return sum;
}

}  // namespace learnsched::lab::bench
