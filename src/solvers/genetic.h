// The genetic algorithm: its population, the initial population built by a
// random walk of pairwise exchanges, the generations (rank pairing, PMX
// crossover with repair, swap mutation, replacement of random records among
// the worst ranks), and the report that shows its result and hands the best
// record to the swap descent.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/problem_state.h"
#include "solvers/commands.h"
#include "solvers/evaluator.h"
#include "solvers/fast_sort.h"
#include "solvers/descent.h"

namespace learnsched {

// Refuses run parameters with which parents, child slots or the report's
// ranks would fall outside the population: the population must be at least
// 2 and larger than 3 * pool and than 3 * (pool div 2) - 2, and the pool at
// least 0. Throws learnsched::Error naming both values; changes nothing.
void checkRunLimits(const ProblemState& s = problem);

// The run's population: one contiguous array of fixed-size records, obtained
// when the run starts and released when it ends, whichever way it ends. The
// records are not initialised here (a large request touches no memory until
// the initial population is built). Throws learnsched::Error "Not enough
// memory for a population of N individuals" when the storage cannot be had.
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

// Fills every record, k = 0, 1, ... in order: n(n-1)/2 walk trials on
// bestSeq/workSeq (one draw each, accepted when 1 + floor(r(n-1)/32768)
// exceeds n div 2), then genes = workSeq (the last trial, accepted or not),
// genes n..19 = 0, and cmax = its evaluation.
void buildInitialPopulation(std::span<Individual> population, const Evaluator& evaluate = {});

// Exchanges two records whole, genes and cmax together.
void swapIndividuals(Individual& x, Individual& y) noexcept;

// Records lo..hi (inclusive) into ascending cmax by the quicksort whose pivot
// is the first record of its range: a scan moves every record strictly below
// the pivot behind it, then the pivot is exchanged into place. Records equal
// to the pivot stay to its right, so the order of ties is exactly this
// scheme's. The smaller side is sorted by recursion and the larger by the
// loop, so nesting stays logarithmic also on sorted input (which is the
// common and the slowest case). Comparing a not-a-number cmax raises
// "Invalid floating point operation".
void sortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi);

// The genes the parents had in the crossover segment; entries pmxStart..
// pmxEnd-1 are used. Zero at the start of every generation.
struct PmxSegments {
    Genes first{};   // segment1: the first parent's
    Genes second{};  // segment2: the second parent's
};

// The repair scan of one child for segment position k over the gene
// positions first..last (inclusive; empty when last < first): a gene equal
// to the one the segment brought in at k becomes segment[k], mapped onward
// by one ascending pass over the segment positions.
void repairChild(Individual& child, const Genes& segment, int k, int first, int last);

// Pair p: second parent from ranks 2p+1..2p+h, two child slots from ranks
// 3P..S-1, PMX over pmxStart..pmxEnd-1 with repair, one mutation draw for
// both children, then both evaluated. Four draws: r1, r2, r3, r4.
void breedPair(std::span<Individual> population, std::int32_t p, PmxSegments& segments,
               const Evaluator& evaluate = {});

// One generation: segments zeroed, pairs 0..h-1 with h = parentPoolSize div 2,
// then the whole population re-sorted.
// The closing re-sort takes the fast sorter when one is given (the same
// exchanges in the same order), the literal sort otherwise.
void evolveGeneration(std::span<Individual> population, const Evaluator& evaluate = {},
                      FastPopulationSorter* sorter = nullptr);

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

// Stops the clock, writes TimeClock, wynikAG, wynik1..4 = " ", then each
// shown record's value and chromosome, and hands rank 0 over: its genes go
// into workSeq and bestSeq, and with its cmax into the result's handover.
GeneticReport reportGeneticResult(std::span<const Individual> population, float startSeconds,
                                  CommandOutput& out);

struct GeneticRun {
    float startSeconds = 0.0f;
    GeneticReport report{};
    DescentResult descent{};
};

// The whole run: population created, start time, initial population,
// sort, generationCount generations, report and hand-over, swap descent,
// population released. Reports progress and polls for cancellation after
// the initial population and after each generation. Expects the run limits
// checked (checkRunLimits) and the sequences as the heuristic leaves them.
GeneticRun runGeneticAlgorithm(CommandOutput& out);

}  // namespace learnsched
