// Evaluations per second of the schedule evaluation on the default
// instance, for 10 and 20 jobs.
#include <benchmark/benchmark.h>

#include "model/evaluation.h"
#include "model/problem_state.h"
#include "model/session.h"

using namespace learnsched;

static void BM_EvaluateSequence(benchmark::State& st)
{
    Session session;
    session.problem.n = static_cast<int>(st.range(0));
    JobSequence seq = identitySequence<JobSequence>();
    for (auto _ : st) {
        // Handing over the non-const order makes the compiler assume it may have changed, so the
        // evaluation below cannot be computed once and lifted out of the loop.
        benchmark::DoNotOptimize(seq);
        benchmark::DoNotOptimize(evaluateSequence(session, seq));
    }
    // One evaluation per iteration, so kIsRate's division by elapsed time gives the rate: 1000
    // iterations in 0.5 s show as 2000.
    st.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateSequence)->Arg(10)->Arg(20);

static void BM_EvaluateIndividual(benchmark::State& st)
{
    Session session;
    session.problem.n = static_cast<int>(st.range(0));
    Individual ind;
    // Descending genes, kMaxJobs - 1 down to 0: no job repeats, and the whole array is set
    // whatever n is.
    for (int v = 0; v < kMaxJobs; ++v) ind.genes[v] = static_cast<std::int8_t>(kMaxJobs - 1 - v);
    for (auto _ : st) {
        benchmark::DoNotOptimize(ind);
        benchmark::DoNotOptimize(evaluateIndividual(session, ind));
    }
    st.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateIndividual)->Arg(10)->Arg(20);
