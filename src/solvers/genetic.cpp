#include "solvers/genetic.h"

#include <cstdlib>
#include <cstring>

#include <emmintrin.h>
#include <bit>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "model/clock.h"
#include "model/errors.h"
#include "model/evaluation.h"
#include "model/float_errors.h"
#include "model/number_text.h"
#include "model/random_source.h"
#include "solvers/run_memory.h"
#include "solvers/walk_kernel.h"

namespace learnsched {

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

// ---------------------------------------------------------------- population

Population::Population(std::int32_t size)
{
    if (size > 0) {
        // Raw storage: a huge request is refused here and touches no page;
        // buildInitialPopulation writes every record before anything reads it.
        void* storage = std::malloc(sizeof(Individual) * static_cast<std::size_t>(size));
        if (storage == nullptr)
            throw Error(runAllocationRefusal(size, sizeof(Individual) * static_cast<std::uint64_t>(size)));
        records_ = static_cast<Individual*>(storage);
        size_ = size;
    }
}

Population::~Population() { std::free(records_); }

// --------------------------------------------------------- initial population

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

void buildInitialPopulationFast(ProblemState& s, RandomStream& random, std::span<Individual> population,
                                const Evaluator& evaluate, ProgressGate* gate, const Kernels& kernels)
{
    const int n = s.n;
    if (n < 2 || n > kMaxJobs) {
        buildInitialPopulation(s, random, population, evaluate, gate);
        return;
    }
    const std::int64_t trials = n * (n - 1) / 2;
    WalkLanes lanes;
    lanes.n = n;
    // 1 + floor(r(n-1)/32768) > n div 2 exactly when r(n-1) >= (n div 2) * 32768,
    // that is when r >= ceil((n div 2) * 32768 / (n-1)).
    lanes.acceptFrom = ((n / 2) * 32768 + (n - 2)) / (n - 1);
    const RandomStream::Jump record = RandomStream::jump(trials);
    RandomStream::Jump lane;  // r records' draws
    for (int r = 0; r <= kWalkLanes; ++r) {
        lanes.laneMul[r] = lane.mul;
        lanes.laneAdd[r] = lane.add;
        lane = lane.then(record);
    }

    // The last trial exchanges positions 0 and n-1: the record's genes at i
    // come from position `across[i]` after the other exchanges.
    int across[kMaxJobs];
    for (int i = 0; i < n; ++i) across[i] = i == 0 ? n - 1 : (i == n - 1 ? 0 : i);

    JobSeq16 seq = s.bestSeq;   // the walk's accepted state
    JobSeq16 work = s.workSeq;  // the last trial
    std::uint32_t blockState = random.state();
    alignas(64) std::int8_t from[kMaxJobs * kWalkLanes];
    alignas(64) std::uint8_t acceptLast[kWalkLanes];
    const std::int64_t total = static_cast<std::int64_t>(population.size());
    const CostTable* const table = evaluate.table();
    Individual* pending[8];
    int pendingCount = 0;
    auto flush = [&] {
        if (pendingCount == 8) {
            float values[8];
            table->evaluateEight(pending, values);
            for (int m = 0; m < 8; ++m) pending[m]->cmax = values[m];
        } else {
            for (int m = 0; m < pendingCount; ++m) pending[m]->cmax = table->evaluateIndividual(*pending[m]);
        }
        pendingCount = 0;
    };

    for (std::int64_t first = 0; first < total; first += kWalkLanes) {
        // Blocks start at multiples of 64, so every 1024th record is a
        // block's first.
        if (gate && (first & 1023) == 0) gate->check(Phase::InitialPopulation, first, total);
        const int count = static_cast<int>(std::min<std::int64_t>(kWalkLanes, total - first));
        kernels.walk(lanes, blockState, from, acceptLast);
        for (int r = 0; r < count; ++r) {
            Individual& record = population[static_cast<std::size_t>(first + r)];
            JobSeq16 next = seq;
            for (int i = 0; i < n; ++i) {
                work[i] = seq[from[across[i] * kWalkLanes + r]];
                next[i] = seq[from[i * kWalkLanes + r]];
            }
            if (acceptLast[r]) next = work;
            for (int i = 0; i < n; ++i) seq[i] = next[i];
            for (int j = 0; j < kMaxJobs; ++j)
                record.genes[j] = j < n ? static_cast<std::int8_t>(work[j]) : std::int8_t{0};
            // The stream and the shared sequences as the reference leaves
            // them after this record, before its evaluation can report or
            // raise.
            random.setState(lanes.laneMul[r + 1] * blockState + lanes.laneAdd[r + 1]);
            for (int j = 0; j < n; ++j) {
                s.bestSeq[j] = seq[j];
                s.workSeq[j] = work[j];
            }
            if (!table) {
                record.cmax = evaluate.individual(record);
                continue;
            }
            // With the table (which reads nothing the walk changes, and
            // reports and raises nothing) eight records are evaluated
            // together, always before the next progress check.
            pending[pendingCount++] = &record;
            if (pendingCount == 8) flush();
        }
        if (table) flush();
        blockState = lanes.laneMul[count] * blockState + lanes.laneAdd[count];
    }
}

// ----------------------------------------------------------------------- sort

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

// ------------------------------------------------------------------ evolution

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

namespace {

// Genes as two vectors of 16 lanes (lanes 20..31 unused), so that a
// comparison or a replacement covers all of them at once.
struct GeneLanes {
    __m128i low, high;
};

inline GeneLanes loadGenes(const Genes& genes)
{
    alignas(16) std::int8_t lanes[32] = {};
    std::memcpy(lanes, genes.data(), sizeof(Genes));
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16))};
}

// Where x holds `value`, `replacement`; elsewhere x.
inline GeneLanes replaced(const GeneLanes& x, const GeneLanes& where, std::int8_t value, std::int8_t replacement)
{
    const __m128i v = _mm_set1_epi8(value);
    const __m128i r = _mm_set1_epi8(replacement);
    const __m128i hitLow = _mm_and_si128(_mm_cmpeq_epi8(x.low, v), where.low);
    const __m128i hitHigh = _mm_and_si128(_mm_cmpeq_epi8(x.high, v), where.high);
    return {_mm_or_si128(_mm_and_si128(hitLow, r), _mm_andnot_si128(hitLow, x.low)),
            _mm_or_si128(_mm_and_si128(hitHigh, r), _mm_andnot_si128(hitHigh, x.high))};
}

// The lanes of a crossover's cut points, the same for every pair of a run.
struct PmxPlan {
    GeneLanes inside;   // the segment cutStart..cutEnd-1
    GeneLanes outside;  // what the repair scans cover: 0..cutStart-1 and cutEnd..n-1
    int cutStart = 0, cutEnd = 0;
};

PmxPlan pmxPlan(int n, int cutStart, int cutEnd)
{
    alignas(16) std::int8_t insideLanes[32] = {}, outsideLanes[32] = {};
    for (int j = 0; j < kMaxJobs; ++j) {
        if (j >= cutStart && j < cutEnd) insideLanes[j] = -1;
        if (j < cutStart || (j >= cutEnd && j < n)) outsideLanes[j] = -1;
    }
    auto lanes = [](const std::int8_t* p) {
        return GeneLanes{_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16))};
    };
    return {lanes(insideLanes), lanes(outsideLanes), cutStart, cutEnd};
}

// One child: `own` with `other`'s segment, repaired, into 32 lanes.
// mapped[k] starts as own[k] and follows the ascending pass over the
// segment, for every k at once; then the brought-in genes other[k] are
// replaced, k ascending, in the lanes the repair scans cover.
void pmxChild(const GeneLanes& own, const GeneLanes& other, const Genes& ownGenes, const Genes& otherGenes,
              const PmxPlan& plan, std::int8_t* child)
{
    const GeneLanes every{_mm_set1_epi8(-1), _mm_set1_epi8(-1)};
    GeneLanes mapped = own;
    for (int m = plan.cutStart; m < plan.cutEnd; ++m) mapped = replaced(mapped, every, otherGenes[m], ownGenes[m]);
    alignas(16) std::int8_t mappedLanes[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(mappedLanes), mapped.low);
    _mm_store_si128(reinterpret_cast<__m128i*>(mappedLanes + 16), mapped.high);

    GeneLanes result{
        _mm_or_si128(_mm_and_si128(plan.inside.low, other.low), _mm_andnot_si128(plan.inside.low, own.low)),
        _mm_or_si128(_mm_and_si128(plan.inside.high, other.high), _mm_andnot_si128(plan.inside.high, own.high))};
    for (int k = plan.cutStart; k < plan.cutEnd; ++k)
        result = replaced(result, plan.outside, otherGenes[k], mappedLanes[k]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(child), result.low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(child + 16), result.high);
}

// Both children, into 32 lanes each.
void pmxChildrenLanes(const Genes& first, const Genes& second, const PmxPlan& plan, std::int8_t* child1,
                      std::int8_t* child2)
{
    const GeneLanes one = loadGenes(first), two = loadGenes(second);
    pmxChild(one, two, first, second, plan, child1);
    pmxChild(two, one, second, first, plan, child2);
}

}  // namespace

std::pair<Genes, Genes> pmxChildrenFast(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd)
{
    alignas(16) std::int8_t lanes1[32], lanes2[32];
    pmxChildrenLanes(first, second, pmxPlan(n, cutStart, cutEnd), lanes1, lanes2);
    std::pair<Genes, Genes> children;
    std::memcpy(children.first.data(), lanes1, sizeof(Genes));
    std::memcpy(children.second.data(), lanes2, sizeof(Genes));
    return children;
}

namespace {

// Steps 1 to 8 of a pair: the draws, the crossover and the mutation; the
// children's ranks are returned, their cmax is left to the caller.
// With a plan, the fast crossover; without, the repair scans.
std::pair<std::int32_t, std::int32_t> breedChildren(const ProblemState& s, RandomStream& random,
                                                    std::span<Individual> population, std::int32_t p,
                                                    PmxSegments& segments, const PmxPlan* plan)
{
    const int n = s.n;
    const int pmxStart = s.pmxStart;
    const int pmxEnd = s.pmxEnd;
    const std::int64_t pool = s.parentPoolSize;
    const std::int64_t pairCount = pool / 2;
    const std::int64_t zoneStart = 3 * pool;
    const std::int64_t zoneSize = static_cast<std::int64_t>(population.size()) - zoneStart;

    const std::int32_t q = uniformDraw(random.next15(), pairCount, 2 * p + 1);
    const std::int32_t c1 = uniformDraw(random.next15(), zoneSize, static_cast<std::int32_t>(zoneStart));
    const std::int32_t c2 = uniformDraw(random.next15(), zoneSize, static_cast<std::int32_t>(zoneStart));

    const Individual& first = population[static_cast<std::size_t>(p)];
    const Individual& second = population[static_cast<std::size_t>(q)];
    // The segments are read only when both children share a record.
    if (!plan || c1 == c2) {
        for (int k = pmxStart; k <= pmxEnd - 1; ++k) {
            segments.first[k] = first.genes[k];
            segments.second[k] = second.genes[k];
        }
    }
    // c1 and c2 may be the same record. Its genes are then written as the
    // two children's steps reach it in turn: the second parent's genes with
    // the first's segment, repaired for each segment position first as
    // child 1, then as child 2.
    Individual& child1 = population[static_cast<std::size_t>(c1)];
    Individual& child2 = population[static_cast<std::size_t>(c2)];
    if (c1 != c2 && plan) {
        alignas(16) std::int8_t lanes1[32], lanes2[32];
        pmxChildrenLanes(first.genes, second.genes, *plan, lanes1, lanes2);
        std::memcpy(child1.genes.data(), lanes1, static_cast<std::size_t>(n));
        std::memcpy(child2.genes.data(), lanes2, static_cast<std::size_t>(n));
    } else if (c1 != c2) {
        const auto [genes1, genes2] = pmxChildren(first.genes, second.genes, n, pmxStart, pmxEnd);
        for (int j = 0; j < n; ++j) child1.genes[j] = genes1[j];
        for (int j = 0; j < n; ++j) child2.genes[j] = genes2[j];
    } else {
        Genes& g = child2.genes;
        for (int j = 0; j < n; ++j) g[j] = second.genes[j];
        for (int k = pmxStart; k <= pmxEnd - 1; ++k) g[k] = segments.first[k];
        for (int k = pmxStart; k <= pmxEnd - 1; ++k) {
            repairChild(g, segments.first, k, 0, pmxStart - 1, pmxStart, pmxEnd);
            repairChild(g, segments.first, k, pmxEnd, n - 1, pmxStart, pmxEnd);
            repairChild(g, segments.second, k, 0, pmxStart - 1, pmxStart, pmxEnd);
            repairChild(g, segments.second, k, pmxEnd, n - 1, pmxStart, pmxEnd);
        }
    }

    // One draw decides for both children.
    if (uniformDraw(random.next15(), 1000, 0) < s.mutationThreshold) {
        std::swap(child1.genes[1], child1.genes[2]);
        std::swap(child2.genes[n - 2], child2.genes[n - 1]);
    }

    return {c1, c2};
}

}  // namespace

void breedPair(const ProblemState& s, RandomStream& random, std::span<Individual> population, std::int32_t p,
               PmxSegments& segments, const Evaluator& evaluate)
{
    const auto [c1, c2] = breedChildren(s, random, population, p, segments, nullptr);
    Individual& child1 = population[static_cast<std::size_t>(c1)];
    Individual& child2 = population[static_cast<std::size_t>(c2)];
    child1.cmax = evaluate.individual(child1);
    child2.cmax = evaluate.individual(child2);
}

void evolveGeneration(const ProblemState& s, RandomStream& random, std::span<Individual> population,
                      const Evaluator& evaluate, FastPopulationSorter* sorter, CancelPoll* poll)
{
    PmxSegments segments{};
    const std::int32_t pairCount = s.parentPoolSize / 2;
    const CostTable* const table = sorter ? evaluate.table() : nullptr;
    if (table) {
        const PmxPlan plan = pmxPlan(s.n, s.pmxStart, s.pmxEnd);
        // The fast run evaluates its children in batches. No pair reads a
        // cmax (parents are taken by rank, children only written to the
        // replacement zone, which holds no parent), so a child's cmax may be
        // computed at any time before the re-sort, from its final genes: a
        // slot written twice in a batch is evaluated twice from the same
        // genes. The table reports and raises nothing, and every batch is
        // evaluated before the cancel poll, so a cancel finds the same
        // population as the one pair at a time.
        constexpr int kBatchPairs = 8;
        for (std::int32_t p = 0; p < pairCount; p += kBatchPairs) {
            const int pairs = pairCount - p < kBatchPairs ? static_cast<int>(pairCount - p) : kBatchPairs;
            Individual* children[2 * kBatchPairs];
            for (int k = 0; k < pairs; ++k) {
                const auto [c1, c2] = breedChildren(s, random, population, p + k, segments, &plan);
                children[2 * k] = &population[static_cast<std::size_t>(c1)];
                children[2 * k + 1] = &population[static_cast<std::size_t>(c2)];
            }
            const int count = 2 * pairs;
            int k = 0;
            for (; k + 8 <= count; k += 8) {
                float values[8];
                table->evaluateEight(children + k, values);
                for (int m = 0; m < 8; ++m) children[k + m]->cmax = values[m];
            }
            for (; k + 4 <= count; k += 4) {
                const std::int8_t* const genes[4] = {children[k]->genes.data(), children[k + 1]->genes.data(),
                                                     children[k + 2]->genes.data(), children[k + 3]->genes.data()};
                float values[4];
                table->evaluateFour(genes, values);
                for (int m = 0; m < 4; ++m) children[k + m]->cmax = values[m];
            }
            for (; k < count; ++k) children[k]->cmax = table->evaluateIndividual(*children[k]);
            if (poll) poll->step(static_cast<std::uint32_t>(4 * pairs));
        }
    } else {
        for (std::int32_t p = 0; p < pairCount; ++p) {
            breedPair(s, random, population, p, segments, evaluate);
            if (poll) poll->step(4);
        }
    }
    const std::int32_t last = static_cast<std::int32_t>(population.size()) - 1;
    if (sorter)
        sorter->sort(population, 0, last, poll);
    else
        sortPopulation(population, 0, last, poll);
}

// --------------------------------------------------------------------- report

GeneticReport reportGeneticResult(ProblemState& s, std::span<const Individual> population, float startSeconds,
                                  CommandOutput& out)
{
    const int n = s.n;
    GeneticReport report;

    // The time covers the initial population and the generations, not the
    // report or the descent.
    report.elapsedSeconds = elapsedSeconds(startSeconds);
    out.setText(ResultField::TimeClock, numberText(report.elapsedSeconds));
    out.setText(ResultField::wynikAG, numberText(population[0].cmax));

    static constexpr ResultField kValueFields[4] = {ResultField::GCmax, ResultField::G2Cmax, ResultField::G3Cmax,
                                                    ResultField::G4Cmax};
    static constexpr ResultField kChromosomeFields[4] = {ResultField::wynik1, ResultField::wynik2,
                                                         ResultField::wynik3, ResultField::wynik4};
    for (ResultField f : kChromosomeFields) out.setText(f, " ");

    const std::int32_t ranks[4] = {0, 1, s.parentPoolSize, static_cast<std::int32_t>(population.size()) - 1};
    for (int row = 0; row < 4; ++row) {
        const Individual& record = population[static_cast<std::size_t>(ranks[row])];
        report.shown[row] = ShownRecord{ranks[row], record.cmax, record.genes};
        out.setText(kValueFields[row], numberText(record.cmax));
        out.setText(kChromosomeFields[row], sequenceText(" ", record.genes.data(), n));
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

// ---------------------------------------------------------------------- trace

TracePoint tracePoint(std::span<const Individual> population, std::int32_t generation)
{
    // Summed in rank order in double: the mean is a property of the sorted
    // population, the same however the population was sorted.
    double sum = 0.0;
    for (const Individual& record : population) sum += static_cast<double>(record.cmax);
    return TracePoint{generation, population.front().cmax, sum / static_cast<double>(population.size()),
                      population.back().cmax};
}

// ------------------------------------------------------------------------ run

std::size_t geneticRunBytes(std::int32_t populationSize, std::int32_t generationCount)
{
    const std::size_t records = populationSize > 0 ? static_cast<std::size_t>(populationSize) : 0;
    const std::size_t points = generationCount >= 0 ? static_cast<std::size_t>(generationCount) + 1 : 1;
    return records * sizeof(Individual) + FastPopulationSorter::storageBytes(populationSize) +
           points * sizeof(TracePoint);
}

GeneticRun runGeneticPipeline(ProblemState& s, RandomStream& random, const Evaluator& evaluate,
                              PopulationSort sort, CommandOutput& out, const PopulationObserver& observe)
{
    // Everything the run allocates is obtained here, before the first
    // record is built: the population, the sorter's storage, the trace.
    Population population(s.populationSize);
    const std::span<Individual> records = population.records();
    FastPopulationSorter sorter;
    FastPopulationSorter* const fast = sort == PopulationSort::Fast ? &sorter : nullptr;
    GeneticRun run;
    const std::int32_t generations = s.generationCount > 0 ? s.generationCount : 0;
    try {
        if (fast) sorter.reserve(population.size());
        run.trace.reserve(static_cast<std::size_t>(generations) + 1);
    } catch (const std::bad_alloc&) {
        // The memory check let the run through, but the machine's memory
        // went to others meanwhile.
        throw Error(runAllocationRefusal(population.size(), geneticRunBytes(population.size(), generations)));
    }

    ProgressGate gate(&out);
    CancelPoll poll(&out);
    const std::int32_t last = population.size() - 1;

    run.startSeconds = storeSingle(clockSeconds());
    if (fast)
        buildInitialPopulationFast(s, random, records, evaluate, &gate);
    else
        buildInitialPopulation(s, random, records, evaluate, &gate);
    if (fast)
        sorter.sort(records, 0, last, &poll);
    else
        sortPopulation(records, 0, last, &poll);
    run.trace.push_back(tracePoint(records, 0));
    if (observe) observe(0, records);
    gate.report(Phase::GeneticAlgorithm, 0, s.generationCount);

    for (std::int32_t g = 0; g < s.generationCount; ++g) {
        evolveGeneration(s, random, records, evaluate, fast, &poll);
        run.trace.push_back(tracePoint(records, g + 1));
        if (observe) observe(g + 1, records);
        gate.report(Phase::GeneticAlgorithm, g + 1, s.generationCount);
    }

    run.report = reportGeneticResult(s, records, run.startSeconds, out);
    return run;
}

}  // namespace learnsched
