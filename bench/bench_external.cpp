// The lab's own cost per external run: start the solver (without a shell,
// in a scratch folder with the instance file), read and check its answer,
// evaluate its order and store the run. The solver prints a fixed order at
// once (fixed_order_solver), so what is measured is the lab's side. The
// experiment: 20 instances of 10 jobs x 25 replications = 500 runs through
// runExperiment into a fresh store, with 1 and 2 jobs; the optima are
// computed once before and handed in. The runs' scratch folders go under
// TMPDIR (else /tmp): on a busy disk their creation and removal are most
// of the lab's side, on a tmpfs (TMPDIR=/dev/shm) next to nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "lab/experiment.h"
#include "lab/runner.h"
#include "lab/solver_run.h"
#include "lab/store.h"
#include "lab_bench.h"

using namespace learnsched::lab;

namespace {

const Experiment& fixedOrderExperiment()
{
    static const Experiment ex = parseExperiment(R"([experiment]
name = "external-cost"
seed = 1
replications = 25

[[instances]]
count = 20
n = 10
preset = 1
seed = 10

[[solvers]]
name = "fixed"
command = [")" LEARNSCHED_FIXED_ORDER_SOLVER R"("]
time_limit = 10
[solvers.parameters]
n = [10]
)",
                                                 "bench.toml", ".");
    return ex;
}

void BM_ExternalRuns(benchmark::State& state)
{
    const Experiment& ex = fixedOrderExperiment();
    const OptimumFunction optimum = bench::precomputedOptima(ex);
    std::int64_t runs = 0, notOk = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The store's creation counts too (a few ms over the 500 runs).
        const auto t0 = std::chrono::steady_clock::now();
        const RunnerSummary sum = bench::runIntoFreshStore(ex, labRun, optimum, static_cast<std::int32_t>(state.range(0)));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        runs += sum.completed;
        notOk += sum.notOk;
    }
    if (notOk) state.SkipWithError("runs that were not ok");
    state.counters["runs_per_s"] = static_cast<double>(runs) / seconds;
    state.counters["ms_per_run"] = 1000.0 * seconds / static_cast<double>(runs);
}

double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

// Five repetitions each: the machine is shared, so the median and the best
// (min of the time, max of the rate) say more than one figure.
BENCHMARK(BM_ExternalRuns)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
