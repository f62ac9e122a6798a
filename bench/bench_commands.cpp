// The two compute commands as the user runs them. The first "Oblicz" with
// the default run parameters (population 5000, pool 1000, 20 generations),
// as the first command of a fresh process, for 10 and 20 jobs; and the
// complete enumeration, the literal search over n! orders, for 8 to 10 jobs.
#include <benchmark/benchmark.h>

#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/commands.h"
#include "solvers/compute.h"

using namespace learnsched;

static void BM_FirstComputeCommand(benchmark::State& st)
{
    DiscardOutput out;
    for (auto _ : st) {
        st.PauseTiming();
        problem = ProblemState{};
        problem.n = static_cast<int>(st.range(0));
        setRandomState(kRandomStartState);
        st.ResumeTiming();
        const ComputeResult r = computeCommand(out);
        benchmark::DoNotOptimize(r.genetic.descent.value);
        st.counters["GCmax"] = r.genetic.report.shown[0].cmax;
        st.counters["SGCmax"] = r.genetic.descent.value;
    }
}
BENCHMARK(BM_FirstComputeCommand)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

static void BM_EnumerationLiteral(benchmark::State& st)
{
    DiscardOutput out;
    problem = ProblemState{};
    problem.n = static_cast<int>(st.range(0));
    for (auto _ : st) {
        const EnumerationResult r = enumerationCommand(out);
        benchmark::DoNotOptimize(r.value);
        st.counters["orders/s"] =
            benchmark::Counter(static_cast<double>(r.iterations), benchmark::Counter::kIsIterationInvariantRate);
    }
}
BENCHMARK(BM_EnumerationLiteral)->Arg(8)->Arg(9)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
