// The genetic algorithm: one run goes from the run parameters through the
// initial population (a random walk of pairwise exchanges) and its sort to
// the generations (rank pairing, PMX crossover with repair, swap mutation,
// evaluation of the children, replacement of random records among the worst
// ranks, re-sort) and ends with the report of four ranks and the hand-over
// of the best record. runGeneticAlgorithm is that pipeline; the functions
// after it are its steps, in order.
//
// Every function works on the record it is given (the instance, the run
// parameters and the shared sequences of one computation) and draws from
// the stream it is given, and keeps nothing between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "model/clock.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/commands.h"
#include "solvers/descent.h"
#include "solvers/evaluator.h"
#include "solvers/fast_sort.h"
#include "solvers/kernels.h"
#include "solvers/progress_gate.h"

namespace learnsched {

// ----------------------------------------------------------------- the run

// The parts a run is made of. Each part is the reference (the method step
// by step, as the users know it) or the fast one, and every choice gives
// the same bits:
//  - walk: buildInitialPopulation, or 64 records at a time by the walk
//    kernel (fast_walk.h);
//  - crossover: the repair scans of pmxChildren, or every gene at once
//    (fast_crossover.h);
//  - evaluation: evaluateOrder, or the instance's cost table where it
//    applies (cost_table.h); the command that builds the Evaluator decides;
//  - sort: sortPopulation, or the tree of FastPopulationSorter (fast_sort.h),
//    which in a run keeps the population's order itself: the records stay
//    where the initial population put them, and every step reads and
//    writes them by rank through the sorter's slots.
// The fast parts run the kernels of the table given.
enum class Part { Reference, Fast };
struct GeneticParts {
    Part walk = Part::Fast;
    Part crossover = Part::Fast;
    Part evaluation = Part::Fast;
    Part sort = Part::Fast;
    const Kernels* kernels = &learnsched::kernels();

    static GeneticParts production() { return {}; }
    static GeneticParts reference() { return {Part::Reference, Part::Reference, Part::Reference, Part::Reference}; }
};

// A record the report shows, with the rank it was taken from.
struct ShownRecord {
    std::int32_t rank = 0;
    float cmax = 0.0f;
    Genes genes{};
};

struct GeneticReport {
    long double elapsedSeconds = 0;  // as TimeClock shows it
    // Ranks 0, 1, parentPoolSize and populationSize - 1, as GCmax/wynik1 ..
    // G4Cmax/wynik4 show them.
    std::array<ShownRecord, 4> shown{};
    DescentStart handover{};
};

// One point of the convergence trace, taken from the sorted population.
struct TracePoint {
    std::int32_t generation;  // 0 = after the first sort of the initial population
    float best;               // cmax of rank 0
    double mean;              // mean of all cmax, summed in rank order in double, / S
    float worst;              // cmax of the last rank
};

struct GeneticRun {
    float startSeconds = 0.0f;
    GeneticReport report{};
    // Generation 0 and every generation after its re-sort, in order.
    std::vector<TracePoint> trace;
};

// Sees the sorted population at every trace point (tests and tools that
// check the trace or compare whole populations). With the fast sort it is
// a copy of the records in rank order, which the run obtains for it.
using PopulationObserver = std::function<void(std::int32_t generation, std::span<const Individual> population)>;

// The run: population and the fast sorter's storage obtained and the trace
// reserved, start time, initial population, first sort, generationCount
// generations (each re-sorted), report and hand-over. The trace gets a
// point after the first sort and after each generation. Expects the run
// limits checked (checkRunLimits), the run's memory checked
// (checkRunMemory) and the sequences as the heuristic leaves them. Reports
// progress during the initial population (Phase::InitialPopulation), after
// the first sort and after every generation (Phase::GeneticAlgorithm), and
// polls for cancellation every few thousand steps of every phase.
// The run's time is read from `clock`.
GeneticRun runGeneticAlgorithm(ProblemState& s, RandomStream& random, const MillisecondClock& clock, const Evaluator& evaluate,
                               const GeneticParts& parts, CommandOutput& out, const PopulationObserver& observe = {});

// --------------------------------------------------------------- the inputs

// Refuses run parameters with which parents, child slots or the report's
// ranks would fall outside the population: the population must be at least
// 2 and larger than 3 * pool and than 3 * (pool div 2) - 2, and the pool at
// least 0. Throws learnsched::Error naming both values; changes nothing.
void checkRunLimits(const ProblemState& s);

// The run's population: one contiguous array of fixed-size records, obtained
// when the run starts and released when it ends, whichever way it ends. The
// records are not initialised here (a large request touches no memory until
// the initial population is built). Throws learnsched::Error with the
// program's own refusal (runAllocationRefusal) when the storage cannot be had.
class Population {
public:
    explicit Population(std::int32_t size);
    ~Population();
    Population(const Population&) = delete;
    Population& operator=(const Population&) = delete;

    std::span<Individual> records() noexcept { return {records_, static_cast<std::size_t>(size_)}; }
    std::int32_t size() const noexcept { return size_; }

private:
    Individual* records_ = nullptr;
    std::int32_t size_ = 0;
};

// Bytes a run of these parameters allocates: the population, the fast
// sorter's storage and the trace, all obtained before the initial
// population is built.
std::size_t geneticRunBytes(std::int32_t populationSize, std::int32_t generationCount);

// ------------------------------------------------------- initial population

// Fills every record, k = 0, 1, ... in order: n(n-1)/2 walk trials on
// s.bestSeq/s.workSeq (one draw each, accepted when 1 + floor(r(n-1)/32768)
// exceeds n div 2), then genes = workSeq (the last trial, accepted or not),
// genes n..19 = 0, and cmax = its evaluation. With a gate: progress counted
// in records (Phase::InitialPopulation) and a cancel poll every 256 records.
void buildInitialPopulation(ProblemState& s, RandomStream& random, std::span<Individual> population,
                            const Evaluator& evaluate, ProgressGate* gate = nullptr);

// --------------------------------------------------------------------- sort

// Exchanges two records whole, genes and cmax together.
void swapIndividuals(Individual& x, Individual& y) noexcept;

// The reference sort: records lo..hi (inclusive) into ascending cmax by the
// quicksort whose pivot is the first record of its range: a scan moves
// every record strictly below the pivot behind it, then the pivot is
// exchanged into place. Records equal to the pivot stay to its right, so the
// order of ties is exactly this scheme's. The smaller side is sorted by
// recursion and the larger by the loop, so nesting stays logarithmic also on
// sorted input (which is the common and the slowest case). Comparing a
// not-a-number cmax raises "Invalid floating point operation". Polls for
// cancellation through `poll` as it goes, when one is given.
void sortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi,
                    CancelPoll* poll = nullptr);

// ---------------------------------------------------------------- generation

// The repair scan of one child for segment position k over the gene
// positions first..last (inclusive; empty when last < first): a gene equal
// to the one the segment brought in at k becomes segment[k], mapped onward
// by one ascending pass over the segment positions cutStart..cutEnd-1.
// `segment` holds, at the segment's positions, the genes of the parent the
// child was copied from.
void repairChild(Genes& child, const Genes& segment, int k, int first, int last, int cutStart, int cutEnd);

// PMX crossover of two parents over the segment cutStart..cutEnd-1 of n
// genes: child 1 is the first parent with the second's segment, child 2 the
// second with the first's, each repaired outside the segment by the single
// ascending pass of repairChild. Genes n..19 of the children are the
// parents'. No draw, no state: the same parents and cut points always give
// the same children.
std::pair<Genes, Genes> pmxChildren(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd);

// Both children written over one record, as when the two child slots are
// drawn alike: the second parent's genes with the first's segment, repaired
// for each segment position first as child 1 (with the first parent's
// segment), then as child 2 (with the second's).
Genes pmxSharedChild(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd);

// The swap mutation, which one draw decides for both children: child 1 with
// genes 1 and 2 exchanged, child 2 with genes n-2 and n-1; a record that
// holds both children takes both exchanges, in that order.
std::pair<Genes, Genes> swapMutation(const std::pair<Genes, Genes>& children, int n);
Genes swapMutation(const Genes& shared, int n);

// Pair p: second parent from ranks 2p+1..2p+h, two child slots from ranks
// 3P..S-1, the crossover over s.pmxStart..s.pmxEnd-1 (the fast one when a
// plan is given), one mutation draw for both children, then both
// evaluated. Four draws: r1, r2, r3, r4. Genes n..19 of the child records
// stay as they were.
class PmxPlan;
void breedPair(const ProblemState& s, RandomStream& random, std::span<Individual> population, std::int32_t p,
               const Evaluator& evaluate, const PmxPlan* plan = nullptr);

// The pairs of one generation, 0..h-1 with h = parentPoolSize div 2, without
// the sort. With a table, the children are evaluated in batches of eight
// pairs (the same values: nothing reads a child's cmax before the
// re-sort); otherwise each pair's right after its breeding. Polls for
// cancellation through `poll`.
void breedGeneration(const ProblemState& s, RandomStream& random, std::span<Individual> population,
                     const Evaluator& evaluate, const GeneticParts& parts = GeneticParts::reference(),
                     CancelPoll* poll = nullptr);

// One generation: breedGeneration, then the whole population re-sorted by
// the sorter when one is given, by the reference sort otherwise.
void evolveGeneration(const ProblemState& s, RandomStream& random, std::span<Individual> population,
                      const Evaluator& evaluate, const GeneticParts& parts = GeneticParts::reference(),
                      FastPopulationSorter* sorter = nullptr, CancelPoll* poll = nullptr);

// ------------------------------------------------------------------- result

// The trace point of a sorted population.
TracePoint tracePoint(std::span<const Individual> population, std::int32_t generation);

// The double sum of the values added in their order from 0, as the trace's
// mean is formed. Where every partial sum is sure to be exact the order
// cannot matter, and the values are added in sixteen chains side by side:
// when they are finite multiples of 2^q (q the exponent of the last place
// of the one with the smallest exponent) and their count times the largest
// magnitude stays below 2^(53 + q), every sum of some of them is a multiple
// of 2^q below 2^(53 + q) in magnitude, which a double holds exactly.
// Otherwise one at a time.
double sumInOrder(std::span<const float> values);
// The same of values in ascending order (a sorted population's cmax), for
// which the first and the last say what the others could only say
// together.
double sumAscending(std::span<const float> values);

// Stops the clock, takes the four shown ranks, and hands rank 0 over: its
// genes go into s.workSeq and s.bestSeq, and with its cmax into the
// report's handover.
GeneticReport reportGeneticResult(ProblemState& s, std::span<const Individual> population, float startSeconds,
                                  const MillisecondClock& clock);

}  // namespace learnsched
