// The genetic algorithm: its population, the initial population built by a
// random walk of pairwise exchanges, the generations (rank pairing, PMX
// crossover with repair, swap mutation, replacement of random records among
// the worst ranks), the report that shows its result and hands the best
// record over, and the one pipeline that runs them in order.
//
// Every function works on the record it is given (the instance, the run
// parameters and the shared sequences of one computation) and draws from
// the stream it is given; none reads the process-wide state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/commands.h"
#include "solvers/descent.h"
#include "solvers/evaluator.h"
#include "solvers/fast_sort.h"
#include "solvers/progress_gate.h"
#include "solvers/kernels.h"

namespace learnsched {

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

// Fills every record, k = 0, 1, ... in order: n(n-1)/2 walk trials on
// s.bestSeq/s.workSeq (one draw each, accepted when 1 + floor(r(n-1)/32768)
// exceeds n div 2), then genes = workSeq (the last trial, accepted or not),
// genes n..19 = 0, and cmax = its evaluation. With a gate: progress counted
// in records (Phase::InitialPopulation) and a cancel poll every 256 records.
void buildInitialPopulation(ProblemState& s, RandomStream& random, std::span<Individual> population,
                            const Evaluator& evaluate, ProgressGate* gate = nullptr);

// The same walk, records, draws and shared sequences as
// buildInitialPopulation, bit for bit, 64 records at a time: which position
// of the walk's sequence each exchange brings where depends on a record's
// draws alone, so the exchanges of 64 records are made at once on the
// identity, one vector lane per record (see walk_kernel.h), and each record
// then takes its genes from the walk's sequence by look-up. The stream,
// s.bestSeq and s.workSeq are brought up to date after every record, so
// whatever stops the walk leaves them as the reference leaves them. With a
// table, records are evaluated four at a time, each batch before the next
// progress check. The exchanges by the walk kernel of the table given.
void buildInitialPopulationFast(ProblemState& s, RandomStream& random, std::span<Individual> population,
                                const Evaluator& evaluate, ProgressGate* gate = nullptr,
                                const Kernels& kernels = learnsched::kernels());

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

// The genes the parents had in the crossover segment; entries pmxStart..
// pmxEnd-1 are used. Zero at the start of every generation.
struct PmxSegments {
    Genes first{};   // segment1: the first parent's
    Genes second{};  // segment2: the second parent's
};

// The repair scan of one child for segment position k over the gene
// positions first..last (inclusive; empty when last < first): a gene equal
// to the one the segment brought in at k becomes segment[k], mapped onward
// by one ascending pass over the segment positions cutStart..cutEnd-1.
void repairChild(Genes& child, const Genes& segment, int k, int first, int last, int cutStart, int cutEnd);

// PMX crossover of two parents over the segment cutStart..cutEnd-1 of n
// genes: child 1 is the first parent with the second's segment, child 2 the
// second with the first's, each repaired outside the segment by the single
// ascending pass of repairChild. Genes n..19 of the children are the
// parents'. No draw, no state: the same parents and cut points always give
// the same children.
std::pair<Genes, Genes> pmxChildren(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd);

// The same children, all genes at once. A gene outside the segment is only
// ever compared with the genes the segment brought in and replaced by
// their mapped values, which depend on the parents alone; so each gene's
// end value is the composition, in segment order, of the replacements
// "brought-in gene at k -> its mapped value", and every gene can take it at
// the same time. Needs 0 <= cutStart and cutEnd <= 20, as pmxChildren does.
std::pair<Genes, Genes> pmxChildrenFast(const Genes& first, const Genes& second, int n, int cutStart, int cutEnd);

// Pair p: second parent from ranks 2p+1..2p+h, two child slots from ranks
// 3P..S-1, pmxChildren over s.pmxStart..s.pmxEnd-1, one mutation draw for
// both children, then both evaluated. Four draws: r1, r2, r3, r4. Genes
// n..19 of the child records stay as they were.
void breedPair(const ProblemState& s, RandomStream& random, std::span<Individual> population, std::int32_t p,
               PmxSegments& segments, const Evaluator& evaluate);

// The pipeline's parts: the reference walk and sort, or the fast ones
// (buildInitialPopulationFast and the fast sorter: the same draws and
// exchanges in the same order).
enum class PopulationSort { Reference, Fast };

// One generation: segments zeroed, pairs 0..h-1 with h = parentPoolSize div 2,
// then the whole population re-sorted by the fast sorter when one is given,
// by the reference sort otherwise. With the fast sorter and a table, the
// children are evaluated in batches of a few pairs, four at a time (the
// same values: nothing reads a child's cmax before the re-sort). Polls for
// cancellation through `poll`.
void evolveGeneration(const ProblemState& s, RandomStream& random, std::span<Individual> population,
                      const Evaluator& evaluate, FastPopulationSorter* sorter = nullptr, CancelPoll* poll = nullptr);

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
// into s.workSeq and s.bestSeq, and with its cmax into the result's handover.
GeneticReport reportGeneticResult(ProblemState& s, std::span<const Individual> population, float startSeconds,
                                  CommandOutput& out);

// One point of the convergence trace, taken from the sorted population.
struct TracePoint {
    std::int32_t generation;  // 0 = after the first sort of the initial population
    float best;               // cmax of rank 0
    double mean;              // mean of all cmax, summed in rank order in double, / S
    float worst;              // cmax of the last rank
};

// The trace point of a sorted population.
TracePoint tracePoint(std::span<const Individual> population, std::int32_t generation);

struct GeneticRun {
    float startSeconds = 0.0f;
    GeneticReport report{};
    // Generation 0 and every generation after its re-sort, in order.
    std::vector<TracePoint> trace;
};

// Bytes a run of these parameters allocates: the population, the fast
// sorter's storage and the trace. The pipeline obtains all three before it
// builds the initial population.
std::size_t geneticRunBytes(std::int32_t populationSize, std::int32_t generationCount);

// The genetic run, the one pipeline every caller runs: population created,
// fast sorter's storage and trace reserved, start time, initial population,
// first sort, generationCount generations (each re-sorted), report and
// hand-over. The trace gets a point after the first sort and after each
// generation. `evaluate` and `sort` choose the reference or the fast parts;
// both give the same bits. Expects the run limits checked (checkRunLimits),
// the run's memory checked (checkRunMemory) and the sequences as the
// heuristic leaves them. Reports progress after the
// first sort and after every generation (Phase::GeneticAlgorithm), during
// the initial population (Phase::InitialPopulation), and polls for
// cancellation every few thousand steps of every phase.
// `observe`, when given, sees the sorted population at every trace point
// (tests and tools that check the trace or compare whole populations).
using PopulationObserver = std::function<void(std::int32_t generation, std::span<const Individual> population)>;
GeneticRun runGeneticPipeline(ProblemState& s, RandomStream& random, const Evaluator& evaluate,
                              PopulationSort sort, CommandOutput& out, const PopulationObserver& observe = {});

}  // namespace learnsched
