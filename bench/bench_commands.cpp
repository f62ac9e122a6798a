// The two compute commands as the user runs them, against the literal
// methods they stand for. The first "Oblicz" with the default run
// parameters (population 5000, pool 1000, 20 generations) as the first
// command of a fresh process, for 10 and 20 jobs, and with populations of
// 100 000 and 1 000 000; the complete enumeration for 8 to 20 jobs. On a
// shared machine read the CPU column (the benchmark thread's CPU time) and
// the medians of --benchmark_repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "model/clock.h"
#include "model/float_errors.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "model/session.h"
#include "solvers/commands.h"
#include "solvers/compute.h"
#include "solvers/descent.h"
#include "solvers/enumeration.h"
#include "solvers/genetic.h"
#include "solvers/heuristic.h"

using namespace learnsched;

namespace {
// A freshly started program's session with n jobs.
void freshStart(Session& session, int n)
{
    session = Session{};
    session.problem.n = n;
}

// The first command with the reference evaluation and the reference sort
// throughout: what the command did before the fast paths.
float referenceComputeCommand(Session& session, CommandOutput& out)
{
    return computeOn(session.problem, session.random, session.clock, out, GeneticParts::reference()).descent.value;
}
}  // namespace

static void BM_ComputeLiteral(benchmark::State& st)
{
    DiscardOutput out;
    Session session;
    for (auto _ : st) {
        st.PauseTiming();
        freshStart(session, static_cast<int>(st.range(0)));
        st.ResumeTiming();
        const float v = referenceComputeCommand(session, out);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ComputeLiteral)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

static void BM_ComputeCommand(benchmark::State& st)
{
    DiscardOutput out;
    Session session;
    for (auto _ : st) {
        st.PauseTiming();
        freshStart(session, static_cast<int>(st.range(0)));
        st.ResumeTiming();
        const ComputeResult r = computeCommand(session, out);
        benchmark::DoNotOptimize(r.descent.value);
        st.counters["SGCmax"] = r.descent.value;
    }
}
BENCHMARK(BM_ComputeCommand)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// Large populations, 20 jobs: population, pool and generations as the
// arguments (100 000 / 20 000 / 20 and 1 000 000 / 200 000 / 2). The
// literal run of the first takes about a minute (its quicksort is
// quadratic on the nearly sorted population); the second's would take
// hours and is left out.
static void largePopulation(Session& session, int population, int pool, int generations)
{
    freshStart(session, 20);
    session.problem.populationSize = population;
    session.problem.parentPoolSize = pool;
    session.problem.generationCount = generations;
}

static void BM_ComputeLiteralLargePopulation(benchmark::State& st)
{
    DiscardOutput out;
    Session session;
    for (auto _ : st) {
        st.PauseTiming();
        largePopulation(session, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), static_cast<int>(st.range(2)));
        st.ResumeTiming();
        benchmark::DoNotOptimize(referenceComputeCommand(session, out));
    }
}
BENCHMARK(BM_ComputeLiteralLargePopulation)->Args({100000, 20000, 20})->Iterations(1)->Unit(benchmark::kSecond);

static void BM_ComputeCommandLargePopulation(benchmark::State& st)
{
    DiscardOutput out;
    Session session;
    for (auto _ : st) {
        st.PauseTiming();
        largePopulation(session, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), static_cast<int>(st.range(2)));
        st.ResumeTiming();
        const ComputeResult r = computeCommand(session, out);
        benchmark::DoNotOptimize(r.descent.value);
    }
    // What the run holds per record: the record and the sorter's storage.
    const std::int32_t records = static_cast<std::int32_t>(st.range(0));
    st.counters["B_per_record"] =
        static_cast<double>(geneticRunBytes(records, 0) - sizeof(TracePoint)) / static_cast<double>(records);
}
BENCHMARK(BM_ComputeCommandLargePopulation)
    ->Args({100000, 20000, 20})
    ->Args({1000000, 200000, 2})
    ->Repetitions(5)
    ->Iterations(1)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

static void BM_EnumerationLiteral(benchmark::State& st)
{
    DiscardOutput out;
    Session session;
    freshStart(session, static_cast<int>(st.range(0)));
    for (auto _ : st) {
        const EnumerationResult r = enumerateReference(session.problem, session.clock, out, nullptr);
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
    Session session;
    freshStart(session, static_cast<int>(st.range(0)));
    for (auto _ : st) {
        const EnumerationResult r = enumerationCommand(session, out);
        benchmark::DoNotOptimize(r.value);
    }
}
BENCHMARK(BM_EnumerationCommand)->Arg(8)->Arg(9)->Arg(10)->Arg(13)->Arg(20)->Unit(benchmark::kMillisecond);

// What the convergence trace costs a run: the first command with the default
// parameters (and with a population of 100 000), and the time the trace's
// points take, measured by computing each point once more on the same
// sorted population at the moment the run records it. trace_% is that time
// in per cent of the run's own time.
static void BM_TraceOverhead(benchmark::State& st)
{
    using Clock = std::chrono::steady_clock;
    DiscardOutput out;
    Session session;
    double runSeconds = 0, traceSeconds = 0;
    for (auto _ : st) {
        freshStart(session, static_cast<int>(st.range(0)));
        session.problem.populationSize = static_cast<std::int32_t>(st.range(1));
        session.problem.parentPoolSize = session.problem.populationSize / 5;
        const ProblemState start = session.problem;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(computeOn(session.problem, session.random, session.clock, out).descent.value);
        runSeconds += std::chrono::duration<double>(Clock::now() - t0).count();

        session.problem = start;
        session.random = RandomStream();
        computeOn(session.problem, session.random, session.clock, out, GeneticParts::production(),
                  [&](std::int32_t generation, std::span<const Individual> records) {
                      const auto t = Clock::now();
                      benchmark::DoNotOptimize(tracePoint(records, generation));
                      traceSeconds += std::chrono::duration<double>(Clock::now() - t).count();
                  });
    }
    st.counters["run_ms"] = runSeconds * 1000 / static_cast<double>(st.iterations());
    st.counters["trace_ms"] = traceSeconds * 1000 / static_cast<double>(st.iterations());
    st.counters["trace_%"] = 100 * traceSeconds / runSeconds;
}
BENCHMARK(BM_TraceOverhead)->Args({10, 5000})->Args({20, 5000})->Args({20, 100000})->Iterations(3)->Unit(benchmark::kMillisecond);
