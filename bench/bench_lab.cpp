// Runs per second of the lab's runner on the standard experiment
// (examples/lab/standard.toml: 10 instances of 20 jobs x 8 configurations x
// 10 replications = 800 runs), with 1 and 2 jobs. Each iteration runs the
// whole experiment into a fresh store; the optima are computed once before
// and handed in, so the figure is that of the runs and their writing.
// Also the reading of an experiment file whose grid of a few lines names the
// largest number of configurations allowed, 100 000.
#include <benchmark/benchmark.h>

#include "lab/experiment.h"
#include "lab/runner.h"
#include "lab/solver_run.h"
#include "lab/store.h"
#include "lab_bench.h"

using namespace learnsched::lab;

namespace {

const Experiment& standard()
{
    static const Experiment ex = loadExperiment(std::string(LEARNSCHED_SOURCE_DIR) + "/examples/lab/standard.toml");
    return ex;
}

// As learnsched-lab runs it: the instances' cost tables shared by their
// runs, built anew for every iteration.
void BM_StandardExperiment(benchmark::State& state)
{
    const Experiment& ex = standard();
    const OptimumFunction optimum = bench::precomputedOptima(ex);
    std::int64_t runs = 0;
    for (auto _ : state) {
        const InstanceTables tables(ex.instances);
        runs += bench::runIntoFreshStore(ex, labRunsOn(tables), optimum, static_cast<std::int32_t>(state.range(0)))
                    .completed;
    }
    state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

// Every run building its own cost table, as a run outside the lab does.
void BM_StandardExperimentOwnTables(benchmark::State& state)
{
    const Experiment& ex = standard();
    const OptimumFunction optimum = bench::precomputedOptima(ex);
    const RunFunction ownTables = [](const learnsched::Instance& jobs, const Configuration& c, std::uint32_t seed,
                                     const StopToken& stop) { return solverRun(jobs, c, seed, stop); };
    std::int64_t runs = 0;
    for (auto _ : state)
        runs += bench::runIntoFreshStore(ex, ownTables, optimum, static_cast<std::int32_t>(state.range(0))).completed;
    state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

void BM_LargestGrid(benchmark::State& state)
{
    auto values = [](int from, int count) {
        std::string s = "[";
        for (int v = from; v < from + count; ++v) s += (v > from ? ", " : "") + std::to_string(v);
        return s + "]";
    };
    const std::string text = "[experiment]\nseed = 1\n[[instances]]\ncount = 1\nn = 6\nseed = 1\n[parameters]\nlos = " +
                             values(1000, 100) + "\nprodzicielska = [10]\nlpokolen = " + values(2, 100) +
                             "\npmutacji = " + values(0, 10) + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(parseExperiment(text, "grid.toml", ".").configurations.size());
    state.counters["configurations_per_s"] =
        benchmark::Counter(100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LargestGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardExperiment)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StandardExperimentOwnTables)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
