// How soon a command answers a cancel, phase by phase: the longest time
// between two consecutive cancellation polls (a cancel asked for at any
// moment is answered at the next poll). The first "Oblicz" with a
// population of 20 000 000 at n = 20 (the default pool and 20 generations),
// and both enumerations at n = 20, each stopped after a few seconds.
// Counters in milliseconds of the computing thread's CPU time (a loaded
// machine stretches wall time by whatever else runs): the worst gap in each
// phase, phases told apart by the progress reports that open them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/compute.h"
#include "solvers/enumeration.h"
#include "solvers/cost_table.h"

using namespace learnsched;

namespace {

using Clock = std::chrono::steady_clock;

double threadMillis()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

class GapRecorder final : public CommandOutput {
public:
    explicit GapRecorder(double stopAfterSeconds = 0) : stopAfter_(stopAfterSeconds) {}
    void powReport(const std::string&) override {}
    void progress(Phase phase, std::int64_t done, std::int64_t total) override
    {
        std::string name;
        switch (phase) {
        case Phase::InitialPopulation: name = "initial_population"; break;
        case Phase::GeneticAlgorithm: name = done == 0 ? "first_sort" : "generations"; break;
        case Phase::Descent: name = "descent"; break;
        case Phase::Enumeration: name = "enumeration"; break;
        case Phase::FastEnumeration: name = "fast_enumeration"; break;
        }
        // A generation-0 report ends the first sort: what follows are the
        // generations. The initial population's last stretch runs into the
        // sort, which has no report of its own.
        if (phase == Phase::GeneticAlgorithm && done == 0) {
            poll();
            current_ = "generations";
            return;
        }
        (void)total;
        current_ = name;
    }
    bool cancelRequested() override
    {
        poll();
        return stopAfter_ > 0 && std::chrono::duration<double>(Clock::now() - start_).count() > stopAfter_;
    }
    void beginSort()
    {
        poll();
        current_ = "first_sort";
    }
    std::map<std::string, double> worst;

private:
    void poll()
    {
        const double now = threadMillis();
        if (!current_.empty()) worst[current_] = std::max(worst[current_], now - last_);
        last_ = now;
    }
    double stopAfter_;
    Clock::time_point start_ = Clock::now();
    double last_ = threadMillis();
    std::string current_;
};

}  // namespace

static void BM_CancelGapsOfTheFirstCommand(benchmark::State& st)
{
    for (auto _ : st) {
        ProblemState s;
        s.n = 20;
        s.pmxStart = 9;
        s.pmxEnd = 11;
        s.populationSize = static_cast<std::int32_t>(st.range(0));
        RandomStream random;
        GapRecorder out;
        computeOn(s, random, learnsched::MillisecondClock(), out);
        for (const auto& [phase, ms] : out.worst) st.counters[phase + "_ms"] = ms;
    }
}
BENCHMARK(BM_CancelGapsOfTheFirstCommand)->Arg(20000000)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_CancelGapsOfTheEnumerations(benchmark::State& st)
{
    for (auto _ : st) {
        for (bool fast : {true, false}) {
            ProblemState s;
            s.n = 20;
            if (!fast) s.e[0] = 0;  // no cost table: the reference search
            GapRecorder out(fast ? 0 : 3.0);
            try {
                enumerateOn(s, learnsched::MillisecondClock(), out, nullptr);
            } catch (const CommandCancelled&) {
            }
            for (const auto& [phase, ms] : out.worst) st.counters[phase + "_ms"] = ms;
        }
    }
}
BENCHMARK(BM_CancelGapsOfTheEnumerations)->Iterations(1)->Unit(benchmark::kSecond);

// The same gaps piece by piece, each piece with its own recorder: the
// initial population, the first sort (fast sorter), one generation, the
// descent. Thread CPU time, so that a loaded machine does not blur them.
static void BM_CancelGapsByPiece(benchmark::State& st)
{
    for (auto _ : st) {
        ProblemState s;
        s.n = 20;
        s.pmxStart = 9;
        s.pmxEnd = 11;
        s.populationSize = static_cast<std::int32_t>(st.range(0));
        RandomStream random;
        const Evaluator evaluate(s, nullptr);
        const std::optional<CostTable> table = CostTable::build(s);
        const Evaluator fast(s, &*table);
        Population population(s.populationSize);
        FastPopulationSorter sorter;
        sorter.reserve(s.populationSize);
        {
            GapRecorder out;
            out.progress(Phase::InitialPopulation, 0, 1);
            ProgressGate gate(&out);
            buildInitialPopulation(s, random, population.records(), fast, &gate);
            out.cancelRequested();
            st.counters["initial_population_ms"] = out.worst["initial_population"];
        }
        {
            GapRecorder out;
            out.beginSort();
            CancelPoll poll(&out);
            sorter.sort(population.records(), 0, s.populationSize - 1, &poll);
            out.cancelRequested();
            st.counters["first_sort_ms"] = out.worst["first_sort"];
        }
        {
            GapRecorder out;
            out.progress(Phase::GeneticAlgorithm, 1, 1);
            out.cancelRequested();
            CancelPoll poll(&out);
            evolveGeneration(s, random, population.records(), fast, GeneticParts::production(), &sorter, &poll);
            out.cancelRequested();
            st.counters["generation_ms"] = out.worst["generations"];
        }
    }
}
BENCHMARK(BM_CancelGapsByPiece)->Arg(2000000)->Arg(20000000)->Iterations(1)->Unit(benchmark::kSecond);
