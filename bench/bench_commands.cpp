// The two compute commands as the user runs them, against the literal
// methods they stand for. The first "Oblicz" with the default run
// parameters (population 5000, pool 1000, 20 generations) as the first
// command of a fresh process, for 10 and 20 jobs, and with a population of
// 100 000; the complete enumeration for 8 to 20 jobs.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/clock.h"
#include "model/float_errors.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/commands.h"
#include "solvers/compute.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/genetic.h"
#include "solvers/heuristic.h"

using namespace learnsched;

namespace {
void freshStart(int n)
{
    problem = ProblemState{};
    problem.n = n;
    setRandomState(kRandomStartState);
}

// The first command with the direct evaluation and the literal sort
// throughout: what the command did before the fast paths.
float literalComputeCommand(CommandOutput& out)
{
    resetSequences();
    runRatioHeuristic(out);
    Population population(problem.populationSize);
    const auto records = population.records();
    const float start = storeSingle(clockSeconds());
    buildInitialPopulation(records);
    sortPopulation(records, 0, population.size() - 1);
    for (int g = 0; g < problem.generationCount; ++g) evolveGeneration(records);
    const GeneticReport report = reportGeneticResult(records, start, out);
    return swapDescent(report.handover, out).value;
}
}  // namespace

static void BM_ComputeLiteral(benchmark::State& st)
{
    DiscardOutput out;
    for (auto _ : st) {
        st.PauseTiming();
        freshStart(static_cast<int>(st.range(0)));
        st.ResumeTiming();
        const float v = literalComputeCommand(out);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ComputeLiteral)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

static void BM_ComputeCommand(benchmark::State& st)
{
    DiscardOutput out;
    for (auto _ : st) {
        st.PauseTiming();
        freshStart(static_cast<int>(st.range(0)));
        st.ResumeTiming();
        const ComputeResult r = computeCommand(out);
        benchmark::DoNotOptimize(r.genetic.descent.value);
        st.counters["SGCmax"] = r.genetic.descent.value;
    }
}
BENCHMARK(BM_ComputeCommand)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// Population 100 000 (pool 20 000), 20 generations, 20 jobs.
static void BM_ComputeCommandLargePopulation(benchmark::State& st)
{
    DiscardOutput out;
    for (auto _ : st) {
        st.PauseTiming();
        freshStart(20);
        problem.populationSize = 100000;
        problem.parentPoolSize = 20000;
        st.ResumeTiming();
        const ComputeResult r = computeCommand(out);
        benchmark::DoNotOptimize(r.genetic.descent.value);
    }
}
BENCHMARK(BM_ComputeCommandLargePopulation)->Iterations(2)->Unit(benchmark::kSecond);

static void BM_EnumerationLiteral(benchmark::State& st)
{
    DiscardOutput out;
    freshStart(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        const EnumerationResult r = enumerateLiteral(out);
        benchmark::DoNotOptimize(r.value);
        st.counters["orders/s"] =
            benchmark::Counter(static_cast<double>(r.iterations), benchmark::Counter::kIsIterationInvariantRate);
    }
}
BENCHMARK(BM_EnumerationLiteral)->Arg(8)->Arg(9)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// The command as the window runs it: the dynamic program on the default
// instance, cost table included.
static void BM_EnumerationCommand(benchmark::State& st)
{
    DiscardOutput out;
    freshStart(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        const EnumerationResult r = enumerationCommand(out);
        benchmark::DoNotOptimize(r.value);
    }
}
BENCHMARK(BM_EnumerationCommand)->Arg(8)->Arg(9)->Arg(10)->Arg(13)->Arg(20)->Unit(benchmark::kMillisecond);
