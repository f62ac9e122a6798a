#include "solvers/genetic.h"

#include <cstdlib>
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

namespace learnsched {

void checkRunLimits(const ProblemState& s)
{
    const std::int64_t population = s.populationSize;
    const std::int64_t pool = s.parentPoolSize;
    // Below these limits a second parent, a child slot or a shown rank would
    // lie outside the population.
    const bool fits = population >= 2 && pool >= 0 && 3 * pool < population && 3 * (pool / 2) - 2 < population;
    if (!fits) {
        throw Error("Population " + std::to_string(population) + " and parent pool " + std::to_string(pool) +
                    " cannot run: the population must be at least 2 and larger than 3 \u00d7 pool and than "
                    "3 \u00d7 (pool div 2) \u2212 2, and the pool at least 0");
    }
}

// ---------------------------------------------------------------- population

Population::Population(std::int32_t size)
{
    if (size > 0) {
        // Raw storage: a huge request is refused here and touches no page;
        // buildInitialPopulation writes every record before anything reads it.
        void* storage = std::malloc(sizeof(Individual) * static_cast<std::size_t>(size));
        if (storage == nullptr)
            throw Error("Not enough memory for a population of " + std::to_string(size) + " individuals");
        records_ = static_cast<Individual*>(storage);
        size_ = size;
    }
}

Population::~Population() { std::free(records_); }

// --------------------------------------------------------- initial population

void buildInitialPopulation(std::span<Individual> population, const Evaluator& evaluate)
{
    ProblemState& s = problem;
    const int n = s.n;
    const int half = n / 2;
    for (Individual& record : population) {
        for (int d = 1; d <= n - 1; ++d) {
            for (int i = 0; i <= n - d - 1; ++i) {
                for (int j = 0; j < n; ++j) s.workSeq[j] = s.bestSeq[j];
                std::swap(s.workSeq[i], s.workSeq[i + d]);
                const std::int32_t a = uniformDraw(rand15(), n - 1, 1);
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

// ----------------------------------------------------------------------- sort

void swapIndividuals(Individual& x, Individual& y) noexcept
{
    const Individual t = x;
    x = y;
    y = t;
}

void sortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi)
{
    Individual* const r = population.data();
    while (lo < hi) {
        std::int32_t last = lo;
        for (std::int32_t i = lo + 1; i <= hi; ++i) {
            if (lessThan(r[i].cmax, r[lo].cmax)) {
                ++last;
                swapIndividuals(r[last], r[i]);
            }
        }
        swapIndividuals(r[lo], r[last]);
        // The two sides are disjoint, so which one is sorted first does not
        // change the result; recursing only into the smaller keeps the
        // nesting logarithmic.
        if (last - lo < hi - last) {
            sortPopulation(population, lo, last - 1);
            lo = last + 1;
        } else {
            sortPopulation(population, last + 1, hi);
            hi = last - 1;
        }
    }
}

// ------------------------------------------------------------------ evolution

void repairChild(Individual& child, const Genes& segment, int k, int first, int last)
{
    const int pmxStart = problem.pmxStart;
    const int pmxEnd = problem.pmxEnd;
    for (int j = first; j <= last; ++j) {
        if (child.genes[j] == child.genes[k]) {
            std::int8_t v = segment[k];
            // One ascending pass, never restarted: a chain that leads back to
            // an earlier segment position is missed when the segment is wider
            // than two.
            for (int m = pmxStart; m <= pmxEnd - 1; ++m)
                if (child.genes[m] == v) v = segment[m];
            child.genes[j] = v;
        }
    }
}

void breedPair(std::span<Individual> population, std::int32_t p, PmxSegments& segments,
               const Evaluator& evaluate)
{
    const ProblemState& s = problem;
    const int n = s.n;
    const int pmxStart = s.pmxStart;
    const int pmxEnd = s.pmxEnd;
    const std::int64_t pool = s.parentPoolSize;
    const std::int64_t pairCount = pool / 2;
    const std::int64_t zoneStart = 3 * pool;
    const std::int64_t zoneSize = static_cast<std::int64_t>(population.size()) - zoneStart;

    const std::int32_t q = uniformDraw(rand15(), pairCount, 2 * p + 1);
    const std::int32_t c1 = uniformDraw(rand15(), zoneSize, static_cast<std::int32_t>(zoneStart));
    const std::int32_t c2 = uniformDraw(rand15(), zoneSize, static_cast<std::int32_t>(zoneStart));

    const Individual& first = population[static_cast<std::size_t>(p)];
    const Individual& second = population[static_cast<std::size_t>(q)];
    // c1 and c2 may be the same record; it then ends up as child 2 alone.
    Individual& child1 = population[static_cast<std::size_t>(c1)];
    Individual& child2 = population[static_cast<std::size_t>(c2)];

    for (int j = 0; j < n; ++j) {
        child1.genes[j] = first.genes[j];
        child2.genes[j] = second.genes[j];
    }
    for (int k = pmxStart; k <= pmxEnd - 1; ++k) {
        segments.first[k] = first.genes[k];
        segments.second[k] = second.genes[k];
    }
    for (int k = pmxStart; k <= pmxEnd - 1; ++k) {
        child1.genes[k] = segments.second[k];
        child2.genes[k] = segments.first[k];
    }
    for (int k = pmxStart; k <= pmxEnd - 1; ++k) {
        repairChild(child1, segments.first, k, 0, pmxStart - 1);
        repairChild(child1, segments.first, k, pmxEnd, n - 1);
        repairChild(child2, segments.second, k, 0, pmxStart - 1);
        repairChild(child2, segments.second, k, pmxEnd, n - 1);
    }

    // One draw decides for both children.
    if (uniformDraw(rand15(), 1000, 0) < s.mutationThreshold) {
        std::swap(child1.genes[1], child1.genes[2]);
        std::swap(child2.genes[n - 2], child2.genes[n - 1]);
    }

    child1.cmax = evaluate.individual(child1);
    child2.cmax = evaluate.individual(child2);
}

void evolveGeneration(std::span<Individual> population, const Evaluator& evaluate, FastPopulationSorter* sorter)
{
    PmxSegments segments{};
    const std::int32_t pairCount = problem.parentPoolSize / 2;
    for (std::int32_t p = 0; p < pairCount; ++p) breedPair(population, p, segments, evaluate);
    const std::int32_t last = static_cast<std::int32_t>(population.size()) - 1;
    if (sorter)
        sorter->sort(population, 0, last);
    else
        sortPopulation(population, 0, last);
}

// --------------------------------------------------------------------- report

GeneticReport reportGeneticResult(std::span<const Individual> population, float startSeconds,
                                  CommandOutput& out)
{
    ProblemState& s = problem;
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

// ------------------------------------------------------------------------ run

namespace {
void checkpoint(CommandOutput& out, std::int32_t done, std::int32_t total)
{
    out.progress(Phase::GeneticAlgorithm, done, total);
    if (out.cancelRequested()) throw CommandCancelled();
}
}  // namespace

GeneticRun runGeneticAlgorithm(CommandOutput& out)
{
    const ProblemState& s = problem;
    Population population(s.populationSize);
    const std::span<Individual> records = population.records();

    // Where no evaluation can report or raise, every evaluation of the run
    // and of the descent is a table look-up per slot, bit for bit the same.
    const std::optional<CostTable> table = CostTable::build(s);
    const Evaluator evaluate(table ? &*table : nullptr);
    // The sort's exchanges are the literal quicksort's; only the search for
    // the records that move is faster, so it serves every run.
    FastPopulationSorter sorter;

    GeneticRun run;
    run.startSeconds = storeSingle(clockSeconds());
    buildInitialPopulation(records, evaluate);
    sorter.sort(records, 0, population.size() - 1);
    checkpoint(out, 0, s.generationCount);

    for (std::int32_t g = 0; g < s.generationCount; ++g) {
        evolveGeneration(records, evaluate, &sorter);
        checkpoint(out, g + 1, s.generationCount);
    }

    run.report = reportGeneticResult(records, run.startSeconds, out);
    run.descent = swapDescent(run.report.handover, out, evaluate);
    return run;
}

}  // namespace learnsched
