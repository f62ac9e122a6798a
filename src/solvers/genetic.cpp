#include "solvers/genetic.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/clock.h"
#include "model/errors.h"
#include "model/evaluation.h"
#include "model/float_errors.h"
#include "model/random_source.h"
#include "solvers/fast_crossover.h"
#include "solvers/fast_walk.h"
#include "solvers/large_buffer.h"
#include "solvers/run_memory.h"

namespace learnsched {

// ------------------------------------------------------------------ the run

namespace {

// The population by rank: rank r is the record in the slot the sorter
// keeps for it where it keeps the order, records[r] where the records lie
// in rank order themselves. A cmax set by rank is told to the sorter too.
struct RankedRecords {
    Individual* records = nullptr;
    FastPopulationSorter* order = nullptr;
    std::int32_t size = 0;

    static RankedRecords inOrder(std::span<Individual> population)
    {
        return {population.data(), nullptr, static_cast<std::int32_t>(population.size())};
    }
    static RankedRecords keptBy(FastPopulationSorter& sorter, std::span<Individual> population)
    {
        return {population.data(), &sorter, static_cast<std::int32_t>(population.size())};
    }
    Individual& operator[](std::int32_t rank) const { return records[order ? order->slotOf(rank) : rank]; }
    void setCmax(std::int32_t rank, float cmax) const
    {
        (*this)[rank].cmax = cmax;
        if (order) order->setCmax(rank, cmax);
    }
};

void breedRanked(const ProblemState& s, RandomStream& random, const RankedRecords& population,
                 const Evaluator& evaluate, const GeneticParts& parts, CancelPoll* poll);
GeneticReport reportRanked(ProblemState& s, const RankedRecords& population, float startSeconds,
                           const MillisecondClock& clock);
TracePoint tracePointOf(const float* cmaxByRank, std::int32_t count, std::int32_t generation);

}  // namespace

GeneticRun runGeneticAlgorithm(ProblemState& s, RandomStream& random, const MillisecondClock& clock, const Evaluator& evaluate,
                               const GeneticParts& parts, CommandOutput& out, const PopulationObserver& observe)
{
    // Everything the run allocates is obtained here, before the first
    // record is built: the population, the sorter's storage, the trace.
    Population population(s.populationSize);
    const std::span<Individual> records = population.records();
    // With the fast sort the records stay where the initial population put
    // them, and the sorter keeps their order.
    FastPopulationSorter sorter(*parts.kernels);
    const bool ordered = parts.sort == Part::Fast;
    GeneticRun run;
    const std::int32_t generations = s.generationCount > 0 ? s.generationCount : 0;
    // What an observer sees: the records in rank order, copied from the
    // order where the sorter keeps it (tests and tools only).
    std::vector<Individual> observed;
    try {
        if (ordered) sorter.reserve(population.size());
        run.trace.reserve(static_cast<std::size_t>(generations) + 1);
        if (observe && ordered) observed.resize(records.size());
    } catch (const std::bad_alloc&) {
        // The memory check let the run through, but the machine's memory
        // went to others meanwhile.
        throw Error(runAllocationRefusal(population.size(), geneticRunBytes(population.size(), generations)));
    }

    ProgressGate gate(&out);
    CancelPoll poll(&out);
    const std::int32_t last = population.size() - 1;
    const RankedRecords ranked = ordered ? RankedRecords::keptBy(sorter, records) : RankedRecords::inOrder(records);
    const auto sorted = [&](std::int32_t generation) {
        if (!ordered) {
            run.trace.push_back(tracePoint(records, generation));
            if (observe) observe(generation, records);
            return;
        }
        run.trace.push_back(tracePointOf(sorter.cmaxByRank(), population.size(), generation));
        if (!observe) return;
        for (std::int32_t r = 0; r <= last; ++r)
            observed[static_cast<std::size_t>(r)] = records[static_cast<std::size_t>(sorter.slotOf(r))];
        observe(generation, observed);
    };

    run.startSeconds = storeSingle(clock.seconds());
    if (parts.walk == Part::Fast)
        buildInitialPopulationFast(s, random, records, evaluate, &gate, *parts.kernels);
    else
        buildInitialPopulation(s, random, records, evaluate, &gate);
    if (ordered) {
        sorter.adopt(records, &poll);
        sorter.sortOrder(records, &poll);
    } else {
        sortPopulation(records, 0, last, &poll);
    }
    sorted(0);
    gate.report(Phase::GeneticAlgorithm, 0, s.generationCount);

    for (std::int32_t g = 0; g < s.generationCount; ++g) {
        breedRanked(s, random, ranked, evaluate, parts, &poll);
        if (ordered)
            sorter.sortOrder(records, &poll);
        else
            sortPopulation(records, 0, last, &poll);
        sorted(g + 1);
        gate.report(Phase::GeneticAlgorithm, g + 1, s.generationCount);
    }

    run.report = reportRanked(s, ranked, run.startSeconds, clock);
    return run;
}

// --------------------------------------------------------------- the inputs

void checkRunLimits(const ProblemState& s)
{
    const std::int64_t population = s.populationSize;
    const std::int64_t pool = s.parentPoolSize;
    // Below these limits a second parent, a child slot or a shown rank would
    // lie outside the population.
    const bool fits = population >= 2 && pool >= 0 && 3 * pool < population && 3 * (pool / 2) - 2 < population;
    if (fits) return;
    // The refusal names the value to change and the bound it must meet, in
    // the window's language.
    const std::string p = std::to_string(population), k = std::to_string(pool);
    if (population < 2)
        throw Error("Populacja " + p + " jest za ma\u0142a: populacja musi liczy\u0107 co najmniej 2 osobniki.");
    if (pool < 0)
        throw Error("Pula rodzicielska " + k + " jest ujemna: pula musi wynosi\u0107 co najmniej 0.");
    // With a pool of at least 0, 3 * pool < population also keeps the last
    // child slot, 3 * (pool div 2) - 2, inside the population.
    throw Error("Pula rodzicielska " + k + " jest za du\u017ca dla populacji " + p +
                ": populacja musi by\u0107 wi\u0119ksza ni\u017c 3 \u00d7 pula (tu: wi\u0119cej ni\u017c " +
                std::to_string(3 * pool) + ").");
}

Population::Population(std::int32_t size)
{
    if (size > 0) {
        // Raw storage: a huge request is refused here and touches no page;
        // buildInitialPopulation writes every record before anything reads it.
        void* storage = allocateLarge(sizeof(Individual) * static_cast<std::size_t>(size));
        if (storage == nullptr)
            throw Error(runAllocationRefusal(size, sizeof(Individual) * static_cast<std::uint64_t>(size)));
        records_ = static_cast<Individual*>(storage);
        size_ = size;
    }
}

Population::~Population() { releaseLarge(records_, sizeof(Individual) * static_cast<std::size_t>(size_)); }

std::size_t geneticRunBytes(std::int32_t populationSize, std::int32_t generationCount)
{
    const std::size_t records = populationSize > 0 ? static_cast<std::size_t>(populationSize) : 0;
    const std::size_t points = generationCount >= 0 ? static_cast<std::size_t>(generationCount) + 1 : 1;
    return largeAllocationBytes(records * sizeof(Individual)) + FastPopulationSorter::storageBytes(populationSize) +
           points * sizeof(TracePoint);
}

// ------------------------------------------------------- initial population

void buildInitialPopulation(ProblemState& s, RandomStream& random, std::span<Individual> population,
                            const Evaluator& evaluate, ProgressGate* gate)
{
    const int n = s.n;
    const int half = n / 2;
    const std::int64_t total = static_cast<std::int64_t>(population.size());
    std::int64_t k = 0;
    for (Individual& record : population) {
        if (gate && (k & 255) == 0) gate->check(Phase::InitialPopulation, k, total);
        ++k;
        for (int d = 1; d <= n - 1; ++d) {
            for (int i = 0; i <= n - d - 1; ++i) {
                for (int j = 0; j < n; ++j) s.workSeq[j] = s.bestSeq[j];
                std::swap(s.workSeq[i], s.workSeq[i + d]);
                const std::int32_t a = uniformDraw(random.next15(), n - 1, 1);
                // Acceptance looks at no Cmax: the walk is blind.
                if (a > half)
                    for (int j = 0; j < n; ++j) s.bestSeq[j] = s.workSeq[j];
            }
        }
        // The genes are the last trial, whether it was accepted or not.
        for (int j = 0; j < kMaxJobs; ++j)
            record.genes[j] = j < n ? static_cast<std::int8_t>(s.workSeq[j]) : std::int8_t{0};
        record.cmax = evaluate.individual(record);
    }
}

// --------------------------------------------------------------------- sort

void swapIndividuals(Individual& x, Individual& y) noexcept
{
    const Individual t = x;
    x = y;
    y = t;
}
void sortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi, CancelPoll* poll)
{
    Individual* const r = population.data();
    while (lo < hi) {
        std::int32_t last = lo;
        for (std::int32_t i = lo + 1; i <= hi; ++i) {
            if (lessThan(r[i].cmax, r[lo].cmax)) {
                ++last;
                swapIndividuals(r[last], r[i]);
            }
            if (poll && ((i - lo) & 4095) == 0) poll->step(4096);
        }
        swapIndividuals(r[lo], r[last]);
        if (poll) poll->step(1);
        // The two sides are disjoint, so which one is sorted first does not
        // change the result; recursing only into the smaller keeps the
        // nesting logarithmic.
        if (last - lo < hi - last) {
            sortPopulation(population, lo, last - 1, poll);
            lo = last + 1;
        } else {
            sortPopulation(population, last + 1, hi, poll);
            hi = last - 1;
        }
    }
}

// ---------------------------------------------------------------- generation

void repairChild(Genes& child, const Genes& segment, int k, int first, int last, int cutStart, int cutEnd)
{
    for (int j = first; j <= last; ++j) {
        if (child[j] == child[k]) {
            std::int8_t v = segment[k];
            // One ascending pass, never restarted: a chain that leads back to
            // an earlier segment position is missed when the segment is wider
            // than two.
            for (int m = cutStart; m <= cutEnd - 1; ++m)
                if (child[m] == v) v = segment[m];
            child[j] = v;
        }
    }
}
std::pair<Genes, Genes> pmxChildren(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd)
{
    Genes child1 = first;
    Genes child2 = second;
    for (int k = cutStart; k <= cutEnd - 1; ++k) {
        child1[k] = second[k];
        child2[k] = first[k];
    }
    for (int k = cutStart; k <= cutEnd - 1; ++k) {
        repairChild(child1, first, k, 0, cutStart - 1, cutStart, cutEnd);
        repairChild(child1, first, k, cutEnd, n - 1, cutStart, cutEnd);
        repairChild(child2, second, k, 0, cutStart - 1, cutStart, cutEnd);
        repairChild(child2, second, k, cutEnd, n - 1, cutStart, cutEnd);
    }
    return {child1, child2};
}

Genes pmxSharedChild(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd)
{
    Genes child = second;
    for (int k = cutStart; k <= cutEnd - 1; ++k) child[k] = first[k];
    for (int k = cutStart; k <= cutEnd - 1; ++k) {
        repairChild(child, first, k, 0, cutStart - 1, cutStart, cutEnd);
        repairChild(child, first, k, cutEnd, n - 1, cutStart, cutEnd);
        repairChild(child, second, k, 0, cutStart - 1, cutStart, cutEnd);
        repairChild(child, second, k, cutEnd, n - 1, cutStart, cutEnd);
    }
    return child;
}

std::pair<Genes, Genes> swapMutation(const std::pair<Genes, Genes>& children, int n)
{
    std::pair<Genes, Genes> mutated = children;
    std::swap(mutated.first[1], mutated.first[2]);
    std::swap(mutated.second[n - 2], mutated.second[n - 1]);
    return mutated;
}

Genes swapMutation(const Genes& shared, int n)
{
    Genes mutated = shared;
    std::swap(mutated[1], mutated[2]);
    std::swap(mutated[n - 2], mutated[n - 1]);
    return mutated;
}

namespace {

// Genes 0..n-1 only (the others stay as they were), as two copies of a
// fixed width that overlap in the middle: a call of the library's copy for
// a handful of bytes costs more than the bytes.
void copyGenes(Genes& to, const Genes& from, int n)
{
    std::int8_t* const d = to.data();
    const std::int8_t* const f = from.data();
    const auto m = static_cast<std::size_t>(n);
    if (m >= 16) {
        std::memcpy(d, f, 16);
        std::memcpy(d + m - 16, f + m - 16, 16);
    } else if (m >= 8) {
        std::memcpy(d, f, 8);
        std::memcpy(d + m - 8, f + m - 8, 8);
    } else if (m >= 4) {
        std::memcpy(d, f, 4);
        std::memcpy(d + m - 4, f + m - 4, 4);
    } else {
        for (std::size_t j = 0; j < m; ++j) d[j] = f[j];
    }
}

// The four draws of pair p, in their order: the second parent, the two
// child slots, the mutation. The first parent is rank p, the second is
// drawn from the ranks after it; the children go to two records drawn from
// the worst ranks, which hold no parent; one draw decides the mutation of
// both children.
struct PairDraws {
    std::int32_t second, child1, child2;
    bool mutate;
};

PairDraws drawPair(const ProblemState& s, RandomStream& random, std::int32_t size, std::int32_t p)
{
    const std::int64_t pool = s.parentPoolSize;
    const std::int64_t pairCount = pool / 2;
    const std::int64_t zoneStart = 3 * pool;
    const std::int64_t zoneSize = static_cast<std::int64_t>(size) - zoneStart;
    PairDraws d{};
    d.second = uniformDraw(random.next15(), pairCount, 2 * p + 1);
    d.child1 = uniformDraw(random.next15(), zoneSize, static_cast<std::int32_t>(zoneStart));
    d.child2 = uniformDraw(random.next15(), zoneSize, static_cast<std::int32_t>(zoneStart));
    d.mutate = uniformDraw(random.next15(), 1000, 0) < s.mutationThreshold;
    return d;
}

// Pair p from its draws: crossover, mutation and replacement; the
// children's cmax is left to the caller.
void breedFromDraws(const ProblemState& s, const RankedRecords& population, std::int32_t p, const PairDraws& d,
                    const PmxPlan* plan)
{
    const int n = s.n;
    const Genes& first = population[p].genes;
    const Genes& second = population[d.second].genes;
    // c1 and c2 may be the same record, which then holds both children.
    if (d.child1 != d.child2) {
        std::pair<Genes, Genes> children =
            plan ? plan->children(first, second) : pmxChildren(first, second, n, s.pmxStart, s.pmxEnd);
        if (d.mutate) children = swapMutation(children, n);
        copyGenes(population[d.child1].genes, children.first, n);
        copyGenes(population[d.child2].genes, children.second, n);
    } else {
        Genes shared = pmxSharedChild(first, second, n, s.pmxStart, s.pmxEnd);
        if (d.mutate) shared = swapMutation(shared, n);
        copyGenes(population[d.child1].genes, shared, n);
    }
}

// Both cache lines a record may lie across.
void prefetchRecord(const Individual& record)
{
    __builtin_prefetch(&record);
    __builtin_prefetch(reinterpret_cast<const char*>(&record) + sizeof(Individual) - 1);
}

// Pair p as breedPair does it, each child evaluated at once.
void breedPairRanked(const ProblemState& s, RandomStream& random, const RankedRecords& population, std::int32_t p,
                     const Evaluator& evaluate, const PmxPlan* plan)
{
    const PairDraws d = drawPair(s, random, population.size, p);
    breedFromDraws(s, population, p, d, plan);
    population.setCmax(d.child1, evaluate.individual(population[d.child1]));
    population.setCmax(d.child2, evaluate.individual(population[d.child2]));
}

void breedRanked(const ProblemState& s, RandomStream& random, const RankedRecords& population,
                 const Evaluator& evaluate, const GeneticParts& parts, CancelPoll* poll)
{
    const std::int32_t pairCount = s.parentPoolSize / 2;
    std::optional<PmxPlan> plan;
    if (parts.crossover == Part::Fast) plan.emplace(s.n, s.pmxStart, s.pmxEnd);
    const PmxPlan* const fast = plan ? &*plan : nullptr;
    const CostTable* const table = evaluate.table();
    if (!table) {
        // The reference evaluation can report and raise: each pair's
        // children are evaluated before the next pair draws.
        for (std::int32_t p = 0; p < pairCount; ++p) {
            breedPairRanked(s, random, population, p, evaluate, fast);
            if (poll) poll->step(4);
        }
        return;
    }
    // With the table the children are evaluated in batches. No pair reads a
    // cmax (parents are taken by rank, children only written to the
    // replacement zone, which holds no parent), so a child's cmax may be
    // computed at any time before the re-sort, from its final genes: a slot
    // written twice in a batch is evaluated twice from the same genes. The
    // table reports and raises nothing, and every batch is evaluated before
    // the cancel poll, so a cancel finds the same population as one pair at
    // a time. (Nor do the draws depend on anything but the stream, so a
    // batch's are taken first, and the records they name are fetched from
    // memory together rather than one at a time.)
    constexpr int kBatchPairs = 8;
    for (std::int32_t p = 0; p < pairCount; p += kBatchPairs) {
        const int pairs = pairCount - p < kBatchPairs ? static_cast<int>(pairCount - p) : kBatchPairs;
        PairDraws draws[kBatchPairs];
        for (int k = 0; k < pairs; ++k) {
            draws[k] = drawPair(s, random, population.size, p + k);
            prefetchRecord(population[p + k]);
            prefetchRecord(population[draws[k].second]);
            prefetchRecord(population[draws[k].child1]);
            prefetchRecord(population[draws[k].child2]);
        }
        std::int32_t ranks[2 * kBatchPairs];
        for (int k = 0; k < pairs; ++k) {
            breedFromDraws(s, population, p + k, draws[k], fast);
            ranks[2 * k] = draws[k].child1;
            ranks[2 * k + 1] = draws[k].child2;
        }
        const int count = 2 * pairs;
        Individual* children[2 * kBatchPairs];
        for (int k = 0; k < count; ++k) children[k] = &population[ranks[k]];
        float values[2 * kBatchPairs];
        int k = 0;
        if (count == 16) {
            table->evaluateSixteen(children, values);
            k = 16;
        }
        for (; k + 8 <= count; k += 8) table->evaluateEight(children + k, values + k);
        for (; k + 4 <= count; k += 4) {
            const std::int8_t* const genes[4] = {children[k]->genes.data(), children[k + 1]->genes.data(),
                                                 children[k + 2]->genes.data(), children[k + 3]->genes.data()};
            table->evaluateFour(genes, values + k);
        }
        for (; k < count; ++k) values[k] = table->evaluateIndividual(*children[k]);
        for (k = 0; k < count; ++k) population.setCmax(ranks[k], values[k]);
        if (poll) poll->step(static_cast<std::uint32_t>(4 * pairs));
    }
}

}  // namespace

void breedPair(const ProblemState& s, RandomStream& random, std::span<Individual> population, std::int32_t p,
               const Evaluator& evaluate, const PmxPlan* plan)
{
    breedPairRanked(s, random, RankedRecords::inOrder(population), p, evaluate, plan);
}

void breedGeneration(const ProblemState& s, RandomStream& random, std::span<Individual> population,
                     const Evaluator& evaluate, const GeneticParts& parts, CancelPoll* poll)
{
    breedRanked(s, random, RankedRecords::inOrder(population), evaluate, parts, poll);
}

void evolveGeneration(const ProblemState& s, RandomStream& random, std::span<Individual> population,
                      const Evaluator& evaluate, const GeneticParts& parts, FastPopulationSorter* sorter,
                      CancelPoll* poll)
{
    breedGeneration(s, random, population, evaluate, parts, poll);
    const std::int32_t last = static_cast<std::int32_t>(population.size()) - 1;
    if (sorter)
        sorter->sort(population, 0, last, poll);
    else
        sortPopulation(population, 0, last, poll);
}

// ------------------------------------------------------------------- result

TracePoint tracePoint(std::span<const Individual> population, std::int32_t generation)
{
    // Summed in rank order in double: the mean is a property of the sorted
    // population, the same however the population was sorted.
    double sum = 0.0;
    for (const Individual& record : population) sum += static_cast<double>(record.cmax);
    return TracePoint{generation, population.front().cmax, sum / static_cast<double>(population.size()),
                      population.back().cmax};
}

namespace {

// Whether count values, the smallest exponent field among them (0 for the
// subnormals) and the largest magnitude given, make every partial sum
// exact in double: the last place of a float of exponent field E (1 for
// the subnormals) is 2^(E - 150).
bool sumsAreExact(std::int32_t count, std::uint32_t leastExponent, float largestMagnitude)
{
    const int q = static_cast<int>(leastExponent == 0 ? 1 : leastExponent) - 150;
    return static_cast<double>(count) * static_cast<double>(largestMagnitude) < std::ldexp(1.0, 53 + q);
}

double sumOneAtATime(const float* x, std::int32_t count)
{
    double sum = 0.0;
    for (std::int32_t k = 0; k < count; ++k) sum += static_cast<double>(x[k]);
    return sum;
}

// In sixteen chains, then the chains added: the same sum where every
// partial sum is exact.
double sumInChains(const float* x, std::int32_t count)
{
    constexpr int kChains = 16;
    double chains[kChains] = {};
    std::int32_t k = 0;
    for (; k + kChains <= count; k += kChains)
        for (int j = 0; j < kChains; ++j) chains[j] += static_cast<double>(x[k + j]);
    for (; k < count; ++k) chains[0] += static_cast<double>(x[k]);
    for (int width = kChains / 2; width > 0; width /= 2)
        for (int j = 0; j < width; ++j) chains[j] += chains[j + width];
    return chains[0];
}

}  // namespace

double sumInOrder(std::span<const float> values)
{
    const float* const x = values.data();
    const auto count = static_cast<std::int32_t>(values.size());
    std::uint32_t leastExponent = 0xFF, largestMagnitude = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(x[k]) & 0x7FFFFFFFu;
        // (A zero counts as the largest exponent: it has no last place.)
        const std::uint32_t exponent = magnitude == 0 ? 0xFFu : magnitude >> 23;
        leastExponent = exponent < leastExponent ? exponent : leastExponent;
        largestMagnitude = magnitude > largestMagnitude ? magnitude : largestMagnitude;
    }
    const bool finite = largestMagnitude < 0x7F800000u;
    if (largestMagnitude == 0 || !finite || !sumsAreExact(count, leastExponent, std::bit_cast<float>(largestMagnitude)))
        return sumOneAtATime(x, count);
    return sumInChains(x, count);
}

double sumAscending(std::span<const float> values)
{
    const float* const x = values.data();
    const auto count = static_cast<std::int32_t>(values.size());
    // Positive throughout: the first value has the smallest exponent, the
    // last the largest magnitude.
    if (count == 0 || !(x[0] > 0.0f) || !(x[count - 1] <= std::numeric_limits<float>::max()))
        return sumInOrder(values);
    if (!sumsAreExact(count, std::bit_cast<std::uint32_t>(x[0]) >> 23, x[count - 1]))
        return sumOneAtATime(x, count);
    return sumInChains(x, count);
}

GeneticReport reportGeneticResult(ProblemState& s, std::span<const Individual> population, float startSeconds,
                                  const MillisecondClock& clock)
{
    // (The records are only read.)
    return reportRanked(s, RankedRecords::inOrder({const_cast<Individual*>(population.data()), population.size()}),
                        startSeconds, clock);
}

namespace {

TracePoint tracePointOf(const float* cmaxByRank, std::int32_t count, std::int32_t generation)
{
    // As tracePoint, from the values in rank order.
    return TracePoint{generation, cmaxByRank[0], sumAscending({cmaxByRank, static_cast<std::size_t>(count)}) / static_cast<double>(count),
                      cmaxByRank[count - 1]};
}

GeneticReport reportRanked(ProblemState& s, const RankedRecords& population, float startSeconds,
                           const MillisecondClock& clock)
{
    const int n = s.n;
    GeneticReport report;

    // The time covers the initial population and the generations, not the
    // report or the descent.
    report.elapsedSeconds = clock.elapsedSeconds(startSeconds);
    const std::int32_t ranks[4] = {0, 1, s.parentPoolSize, population.size - 1};
    for (int row = 0; row < 4; ++row) {
        const Individual& record = population[ranks[row]];
        report.shown[row] = ShownRecord{ranks[row], record.cmax, record.genes};
    }

    // Hand-over of rank 0 to the swap descent.
    const Individual& best = population[0];
    report.handover.cmax = best.cmax;
    report.handover.seq = best.genes;
    for (int j = 0; j < n; ++j) {
        s.workSeq[j] = best.genes[j];
        s.bestSeq[j] = best.genes[j];
    }
    return report;
}

}  // namespace

}  // namespace learnsched
