// The fast paths against the literal methods, in the same run:
//  - evaluation: the cost table against evaluateSequence, 10 and 20 jobs;
//  - enumeration: the literal search (8 to 10 jobs) and the dynamic program
//    over job sets (8 to 10, 13 and 20 jobs; 20 jobs drawn from each preset);
//  - population sort: sortPopulation against FastPopulationSorter on the
//    nearly sorted population a generation leaves (5 000 and 100 000
//    records, 20 jobs).
//  - the vector kernels at each level this processor runs (0 plain or
//    portable, 1 AVX2, 2 AVX-512): the enumeration's pass up, the initial
//    walk of 5 000 records and the evaluation of sixteen records at once.
// A fast benchmark's counter "x_literal" is the literal benchmark's time per
// iteration divided by its own, when the literal one ran earlier in the same
// process (it is 0 when a filter left the literal one out). The enumeration
// benchmarks also check that both paths give the same value and order.
// (DoNotOptimize takes const references: the read-write form of this
// version of the library can lose a float written in the loop.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/evaluation.h"
#include "model/generator_ranges.h"
#include "model/problem_state.h"
#include "model/session.h"
#include "model/random_source.h"
#include "solvers/commands.h"
#include "solvers/cost_table.h"
#include "solvers/enumeration.h"
#include "solvers/fast_enumeration.h"
#include "solvers/fast_sort.h"
#include "solvers/fast_walk.h"
#include "solvers/genetic.h"
#include "solvers/kernels.h"

using namespace learnsched;

namespace {

// Seconds per iteration of the literal benchmarks, by name.
std::map<std::string, double>& literalSeconds()
{
    static std::map<std::string, double> m;
    return m;
}

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

void recordLiteral(const std::string& key, double seconds, std::int64_t iterations)
{
    literalSeconds()[key] = seconds / static_cast<double>(iterations);
}

void reportRatio(benchmark::State& st, const std::string& key, double seconds)
{
    const auto it = literalSeconds().find(key);
    const double own = seconds / static_cast<double>(st.iterations());
    st.counters["x_literal"] = it == literalSeconds().end() || own <= 0 ? 0.0 : it->second / own;
}

// Jobs 0..n-1 drawn within the ranges of preset 1..4, from a private
// generator.
ProblemState drawnInstance(int n, int preset, std::uint32_t seed)
{
    const GeneratorRanges p = rangesOfPreset(preset);
    std::mt19937 g(seed);
    auto r = [&g] { return static_cast<std::int32_t>(g() & 0x7FFFu); };
    ProblemState s;
    s.n = n;
    for (int i = 0; i < n; ++i) {
        s.b[i] = static_cast<float>(static_cast<long double>(r()) * p.bMax / 32768.0L);
        s.e[i] = 1 + static_cast<std::int32_t>((static_cast<std::int64_t>(r()) * p.eMax) / 32768);
        s.L[i] = static_cast<float>(static_cast<long double>(r()) * p.LMax / 32768.0L);
        s.a[i] = static_cast<float>(static_cast<long double>(r() * p.aMax) / 32768.0L);
    }
    return s;
}

// ------------------------------------------------------------- evaluation

std::vector<JobSequence> randomOrders(int n, int count)
{
    std::mt19937 g(42);
    std::vector<JobSequence> orders(static_cast<std::size_t>(count), identitySequence<JobSequence>());
    for (JobSequence& s : orders) std::shuffle(s.begin(), s.begin() + n, g);
    return orders;
}

void BM_Evaluation_Literal(benchmark::State& st)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = static_cast<int>(st.range(0));
    const std::vector<JobSequence> orders = randomOrders(problem.n, 1024);
    std::size_t k = 0;
    Stopwatch clock;
    for (auto _ : st) benchmark::DoNotOptimize(evaluateSequence(session, orders[k++ & 1023]));
    recordLiteral("evaluation/" + std::to_string(problem.n), clock.seconds(), st.iterations());
}

void BM_Evaluation_Table(benchmark::State& st)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = static_cast<int>(st.range(0));
    const std::vector<JobSequence> orders = randomOrders(problem.n, 1024);
    const auto table = CostTable::build(problem);
    std::size_t k = 0;
    Stopwatch clock;
    for (auto _ : st) benchmark::DoNotOptimize(table->evaluateSequence(orders[k++ & 1023]));
    reportRatio(st, "evaluation/" + std::to_string(problem.n), clock.seconds());
}

// The table is built once per command: its cost on its own.
void BM_CostTable_Build(benchmark::State& st)
{
    const ProblemState s = drawnInstance(20, static_cast<int>(st.range(0)) + 1, 5);
    for (auto _ : st) benchmark::DoNotOptimize(CostTable::build(s));
    st.SetLabel("n = 20, preset par" + std::to_string(st.range(0) + 1));
}

// ------------------------------------------------------------ enumeration

void BM_Enumeration_Literal(benchmark::State& st)
{
    DiscardOutput out;
    Session session;
    ProblemState& problem = session.problem;
    problem.n = static_cast<int>(st.range(0));
    Stopwatch clock;
    for (auto _ : st) benchmark::DoNotOptimize(enumerateReference(problem, session.clock, out, nullptr).value);
    recordLiteral("enumeration/" + std::to_string(problem.n), clock.seconds(), st.iterations());
}

void BM_Enumeration_Fast(benchmark::State& st)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = static_cast<int>(st.range(0));
    // Table and search together: both belong to one command.
    Stopwatch clock;
    FastEnumerationResult r;
    for (auto _ : st) {
        const auto table = CostTable::build(problem);
        r = enumerateBySets(*table);
        benchmark::DoNotOptimize(std::as_const(r.best));
    }
    reportRatio(st, "enumeration/" + std::to_string(problem.n), clock.seconds());
    st.counters["PZCmax"] = r.best;
    st.counters["MiB"] = static_cast<double>(std::int64_t{8} << problem.n) / (1 << 20);
    if (problem.n <= 10) {
        // The literal answer, for the record: it must be the same.
        DiscardOutput out;
        const EnumerationResult literal = enumerateReference(problem, session.clock, out, nullptr);
        if (literal.value != r.best ||
            !std::equal(r.order.begin(), r.order.begin() + problem.n, literal.order.begin()))
            st.SkipWithError("differs from the literal search");
    }
}

void BM_Enumeration_Fast_Preset(benchmark::State& st)
{
    const int preset = static_cast<int>(st.range(0));
    const std::uint32_t seed = static_cast<std::uint32_t>(st.range(1));
    const ProblemState s = drawnInstance(20, preset + 1, seed);
    FastEnumerationResult r;
    for (auto _ : st) {
        const auto table = CostTable::build(s);
        if (!table) {
            st.SkipWithError("the fast path does not apply");
            break;
        }
        r = enumerateBySets(*table);
        benchmark::DoNotOptimize(std::as_const(r.best));
    }
    st.SetLabel("n = 20, preset par" + std::to_string(preset + 1));
    st.counters["PZCmax"] = r.best;
}

// ----------------------------------------------------------------- sort

// The population as the given generation leaves it before its sort, with
// the default pool of 1000: initial population built and sorted, the
// generations before, then this generation's pairs. By the last of the
// default 20 generations few children beat the records near rank 0, so
// most partitions move nothing.
// With generations = 0: the initial population before the run's first
// sort, in random order.
const std::vector<Individual>& population(std::int32_t size, int generations)
{
    static std::map<std::pair<std::int32_t, int>, std::vector<Individual>> cache;
    auto it = cache.find({size, generations});
    if (it != cache.end()) return it->second;
    Session session;
    ProblemState& problem = session.problem;
    problem.n = 20;
    problem.populationSize = size;
    problem.parentPoolSize = 1000;  // the default pool, whatever the size
    std::vector<Individual> p(static_cast<std::size_t>(size));
    buildInitialPopulation(problem, session.random, p, Evaluator(problem));
    FastPopulationSorter sorter;
    for (int generation = 1; generation <= generations; ++generation) {
        sorter.sort(p, 0, size - 1);
        breedGeneration(problem, session.random, p, Evaluator(problem));
    }
    return cache.emplace(std::make_pair(size, generations), std::move(p)).first->second;
}

void BM_Sort_Literal(benchmark::State& st)
{
    const auto size = static_cast<std::int32_t>(st.range(0));
    const std::vector<Individual>& start = population(size, static_cast<int>(st.range(1)));
    std::vector<Individual> p;
    double seconds = 0;
    for (auto _ : st) {
        st.PauseTiming();
        p = start;
        st.ResumeTiming();
        Stopwatch clock;
        sortPopulation(p, 0, size - 1);
        seconds += clock.seconds();
    }
    recordLiteral("sort/" + std::to_string(size) + "/" + std::to_string(st.range(1)), seconds, st.iterations());
}

void BM_Sort_Fast(benchmark::State& st)
{
    const auto size = static_cast<std::int32_t>(st.range(0));
    const std::vector<Individual>& start = population(size, static_cast<int>(st.range(1)));
    std::vector<Individual> p;
    FastPopulationSorter sorter;
    double seconds = 0;
    for (auto _ : st) {
        st.PauseTiming();
        p = start;
        st.ResumeTiming();
        Stopwatch clock;
        sorter.sort(p, 0, size - 1);
        seconds += clock.seconds();
    }
    reportRatio(st, "sort/" + std::to_string(size) + "/" + std::to_string(st.range(1)), seconds);
}

}  // namespace

namespace {

// ------------------------------------------------------- vector kernels

constexpr SimdLevel kLevels[3] = {SimdLevel::Portable, SimdLevel::Avx2, SimdLevel::Avx512};

bool skipUnsupported(benchmark::State& st, SimdLevel level)
{
    if (simdLevelSupported(level)) return false;
    st.SkipWithError("the processor lacks this level");
    return true;
}

// The pass up of 20 jobs alone, by level; range(0) = -1: the plain pass.
void BM_PassUp(benchmark::State& st)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = 20;
    const std::optional<SimdLevel> level =
        st.range(0) < 0 ? std::nullopt : std::optional<SimdLevel>(kLevels[st.range(0)]);
    if (level && skipUnsupported(st, *level)) return;
    // (The portable level's table has no pass-up kernel: the plain pass.)
    const auto table = CostTable::build(problem, kernelsOf(level.value_or(SimdLevel::Portable)));
    Stopwatch clock;
    for (auto _ : st) {
        const EnumerationPassUp r = enumerationPassUp(*table);
        benchmark::DoNotOptimize(r.best.back());
    }
    if (!level)
        recordLiteral("pass up", clock.seconds(), st.iterations());
    else
        reportRatio(st, "pass up", clock.seconds());
    st.SetLabel(level ? simdLevelName(*level) : "plain");
}

// The initial population of the default run at n = 20 (5 000 records,
// evaluated through the table), by level; range(0) = -1: the reference walk.
void BM_InitialWalk(benchmark::State& st)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = 20;
    const auto table = CostTable::build(problem);
    const Evaluator evaluate(problem, &*table);
    std::vector<Individual> population(5000);
    const bool reference = st.range(0) < 0;
    const SimdLevel level = reference ? SimdLevel::Portable : kLevels[st.range(0)];
    if (!reference && skipUnsupported(st, level)) return;
    Stopwatch clock;
    for (auto _ : st) {
        ProblemState s = problem;
        RandomStream random(kRandomStartState);
        if (reference)
            buildInitialPopulation(s, random, population, evaluate);
        else
            buildInitialPopulationFast(s, random, population, evaluate, nullptr, kernelsOf(level));
        benchmark::DoNotOptimize(population.back().cmax);
    }
    if (reference)
        recordLiteral("walk", clock.seconds(), st.iterations());
    else
        reportRatio(st, "walk", clock.seconds());
    st.SetLabel(reference ? "reference" : simdLevelName(level));
}

// Sixteen records evaluated at once, by level (the portable level is four
// evaluations of four), against sixteen one at a time; range(1) = 0: the
// default instance (every e_j alike, so the costs are looked up by slot),
// 1: one drawn with preset 1 (e_j of 1..10: looked up by experience sum).
void BM_EvaluateSixteen(benchmark::State& st)
{
    Session session;
    ProblemState& problem = session.problem;
    problem.n = 20;
    if (st.range(1) == 1) problem = drawnInstance(20, 1, 5);
    const bool single = st.range(0) < 0;
    const SimdLevel level = single ? SimdLevel::Portable : kLevels[st.range(0)];
    if (!single && skipUnsupported(st, level)) return;
    const auto table = CostTable::build(problem, kernelsOf(level));
    const std::vector<JobSequence> orders = randomOrders(20, 1024);
    std::vector<Individual> records(1024);
    for (std::size_t k = 0; k < records.size(); ++k)
        for (int j = 0; j < 20; ++j) records[k].genes[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(orders[k][static_cast<std::size_t>(j)]);
    std::size_t k = 0;
    Stopwatch clock;
    for (auto _ : st) {
        const Individual* sixteen[16];
        for (int m = 0; m < 16; ++m) sixteen[m] = &records[k + static_cast<std::size_t>(m)];
        float values[16];
        if (single)
            for (int m = 0; m < 16; ++m) values[m] = table->evaluateIndividual(*sixteen[m]);
        else
            table->evaluateSixteen(sixteen, values);
        benchmark::DoNotOptimize(values[15]);
        k = (k + 16) & 1023;
    }
    const std::string which = "sixteen/" + std::to_string(st.range(1));
    if (single)
        recordLiteral(which, clock.seconds(), st.iterations());
    else
        reportRatio(st, which, clock.seconds());
    st.SetLabel(std::string(single ? "one at a time" : simdLevelName(level)) +
                (st.range(1) == 1 ? ", drawn instance" : ", default instance"));
}

}  // namespace

BENCHMARK(BM_PassUp)->DenseRange(-1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialWalk)->DenseRange(-1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateSixteen)->ArgsProduct({{-1, 0, 1, 2}, {0, 1}});

BENCHMARK(BM_Evaluation_Literal)->Arg(10)->Arg(20);
BENCHMARK(BM_Evaluation_Table)->Arg(10)->Arg(20);
BENCHMARK(BM_CostTable_Build)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Enumeration_Literal)->Arg(8)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Enumeration_Fast)->Arg(8)->Arg(9)->Arg(10)->Arg(13)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enumeration_Fast_Preset)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Second argument: the generation whose sort is timed (20: the last sort of
// a default run; 0: the first sort, of the initial population).
BENCHMARK(BM_Sort_Literal)->Args({5000, 20})->Args({5000, 0})->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_Literal)->Args({100000, 20})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sort_Fast)
    ->Args({5000, 20})
    ->Args({5000, 0})
    ->Args({100000, 0})
    ->Args({100000, 20})
    ->Unit(benchmark::kMillisecond);
