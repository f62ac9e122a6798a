// Runs per second of the lab's runner on the standard experiment
// (examples/lab/standard.toml: 10 instances of 20 jobs x 8 configurations x
// 10 replications = 800 runs), with 1 and 2 jobs. Each iteration runs the
// whole experiment into a fresh store; the optima are computed once before
// and handed in, so the figure is that of the runs and their writing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "lab/experiment.h"
#include "lab/runner.h"
#include "lab/solver_run.h"
#include "lab/store.h"

using namespace learnsched::lab;

namespace {

const Experiment& standard()
{
    static const Experiment ex = loadExperiment(std::string(LEARNSCHED_SOURCE_DIR) + "/examples/lab/standard.toml");
    return ex;
}

void BM_StandardExperiment(benchmark::State& state)
{
    const Experiment& ex = standard();
    const StopToken never;
    std::map<std::string, Optimum> optima;
    for (const auto& i : ex.instances) optima[i.id] = solverOptimum(i.jobs, never);
    auto optimum = [&](const learnsched::Instance& j, const StopToken& stop) {
        for (const auto& i : ex.instances)
            if (i.jobs.sameJobs(j)) return optima.at(i.id);
        return solverOptimum(j, stop);
    };
    const std::string db =
        (std::filesystem::temp_directory_path() / ("bench-lab-" + std::to_string(::getpid()) + ".sqlite")).string();
    std::int64_t runs = 0;
    for (auto _ : state) {
        std::filesystem::remove(db);
        Store store(db, Store::Mode::Write);
        RunnerOptions opt;
        opt.jobs = static_cast<std::int32_t>(state.range(0));
        opt.progress = false;
        runs += runExperiment(ex, "standard.toml", store, solverRun, optimum, opt).completed;
    }
    std::filesystem::remove(db);
    state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_StandardExperiment)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
