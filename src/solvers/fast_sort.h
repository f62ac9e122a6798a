// The population sort, with the exchanges of the quicksort whose pivot is
// the first record of its range, in the same order, but without comparing
// records that do not move.
//
// In a partition only the records below the pivot move, each by one
// exchange in scan order, and a record scanned later is never touched by an
// earlier exchange. So the records below the pivot can be found by a
// search in a tree of the minimum cmax over positions (kept up to date
// after every partition) instead of by comparing every record with the
// pivot. A partition in which no record is below the pivot changes nothing
// and costs one search. On a nearly sorted population, the common case from
// the second sort of a run on, that turns the quicksort's S^2 comparisons
// into about S log S steps. The arrangement of ties is exactly the
// quicksort's.
//
// Before the exchanges, the records are ranked by cmax (a radix sort; or,
// where the sorter keeps a run's order and at most an eighth of the ranks
// changed since the last sort, a sort of the changed ones merged into the
// others, which ascend already) and the cmax values that records with
// different contents share are noted.
// A range of the quicksort holds the records whose values lie between two
// pivots; where none of those values is shared by different records, the
// range ends in ascending order, its equal values held by records alike to
// the byte, whatever the exchanges: it is placed by rank at once, and only
// the ranges around shared values are sorted exchange by exchange. Without
// any shared value the ascending order is the arrangement.
//
// The exchanges are made on a compact copy: the cmax values side by side
// with each record's starting position. The tree has sixteen children per
// node, so that a node's children are one cache line, compared with the
// pivot at once; the searches and exchanges are the kernel's of the
// processor's level (sort_kernel.h). The records themselves move once, to
// their final places, after the last exchange.
//
// A not-a-number: the quicksort compares every record of a range of two or
// more records in its first partition, so it raises "Invalid floating point
// operation" exactly when the range holds a not-a-number. This sort raises
// the same error in the same cases, after the same exchanges (those of the
// first partition that precede the comparison with the first not-a-number),
// so the population is left as the quicksort leaves it.
//
// Applies always: it is a drop-in for sortPopulation(population, lo, hi).
//
// A run may also leave its records where they are and let the sorter keep
// their order instead (adopt, sortOrder): for each rank the slot of the
// array that holds its record, and the record's cmax beside it. The
// exchanges are then made on the cmax values with the slots, and nothing
// else moves: no record is copied from one sort to the next. The slots
// after a sort are exactly where sort() would have put the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/problem_state.h"
#include "solvers/kernels.h"
#include "solvers/large_buffer.h"
#include "solvers/progress_gate.h"

namespace learnsched {

// Keeps its search tree between calls, so that a run that sorts once per
// generation allocates only at its first sort.
class FastPopulationSorter {
public:
    explicit FastPopulationSorter(const Kernels& kernels = learnsched::kernels()) : kernels_(&kernels) {}

    // Obtains the storage for sorting up to `count` records at once, so that
    // no sort of such a range allocates. std::bad_alloc when it cannot be had.
    void reserve(std::int32_t count);
    // The bytes reserve(count) obtains.
    static std::size_t storageBytes(std::int32_t count);

    // Records lo..hi (both inclusive) of population in ascending cmax, as
    // sortPopulation arranges them. Nothing happens when lo >= hi. Polls for
    // cancellation through `poll` as it goes, when one is given.
    void sort(std::span<Individual> population, std::int32_t lo, std::int32_t hi, CancelPoll* poll = nullptr);

    // The order of a whole population, kept by the sorter (storage as
    // reserve(records.size()) obtains it). adopt takes the records in rank
    // order as they lie now: rank r is slot r, its cmax the record's.
    // sortOrder then does what sort(records, 0, size - 1) does, on the
    // order: afterwards rank r is the record at slotOf(r), and the records
    // have not moved. Between sorts, whatever changes a record's cmax says
    // so with setCmax. A not-a-number cmax raises as sort() does, after the
    // records were moved to their ranks and the same exchanges made.
    void adopt(std::span<const Individual> records, CancelPoll* poll = nullptr);
    void sortOrder(std::span<Individual> records, CancelPoll* poll = nullptr);
    std::int32_t slotOf(std::int32_t rank) const { return positions_[static_cast<std::size_t>(rank)]; }
    // The cmax values in rank order (those of the records, to the bit).
    const float* cmaxByRank() const { return values_.data(); }
    void setCmax(std::int32_t rank, float cmax)
    {
        values_[static_cast<std::size_t>(rank)] = cmax;
        if (tracked_) changed_[static_cast<std::size_t>(rank) >> 6] |= std::uint64_t{1} << (rank & 63);
    }

private:
    // Positions below are counted from the first record of the sort. Level
    // 0 of the tree and the origins from records lo..hi.
    void build(const Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll);
    // The storage for sorting `count` records at once, the earlier contents
    // not kept.
    void ensureStorage(std::int32_t count);
    // The exchanges over the keys and origins that build() or adopt() set
    // up: the ranking where it pays, then the kernel. `records` are those
    // the origins name (origin o is records[o]).
    void exchange(const Individual* records, CancelPoll& poll);
    // Records lo.. of the population to the places the exchanges gave them.
    void place(Individual* population, std::int32_t lo, CancelPoll& poll);

    // The keys in ascending cmax and the rank of each (sortedKeys_, ranks_
    // indexed by origin), and the cmax values shared by records with
    // different contents (critical_); false when there are none, and then
    // the ascending order is the arrangement (keys and origins set to it).
    // `records` as for exchange.
    bool rank(const Individual* records, CancelPoll& poll);
    // The positions in ascending order of their keys where only the changed
    // ranks' keys are out of order, into `out`, by way of `scratch`.
    void mergeChanged(std::int32_t* out, std::int32_t* scratch) const;
    // rank's part after the positions are in ascending order of their keys
    // (`from`; `to` is free).
    bool rankFrom(const Individual* records, const std::int32_t* from, std::int32_t* to, CancelPoll& poll);

    float* keys() { return values_.data(); }
    std::int32_t* origins() { return positions_.data(); }

    static constexpr int kMaxLevels = 10;
    const Kernels* kernels_;
    // Level 0 holds the cmax values (then +infinity up to a multiple of 16),
    // level k + 1 the minimum of each 16 entries of level k; the last level
    // is one group of 16.
    LargeBuffer<float> values_;
    // The record's origin for each cmax value (its starting position, or
    // under adopt its slot), then the scanned positions that received a
    // record in the current partition.
    LargeBuffer<std::int32_t> positions_;
    // Up to kRankedUpTo records: the ranking's result, its scratch and the
    // critical values; how many sorts go without it before it is tried
    // again.
    LargeBuffer<float> sortedKeys_;
    LargeBuffer<std::int32_t> ranks_;
    LargeBuffer<std::int32_t> rankScratch_;
    LargeBuffer<float> critical_;
    // Up to kRankedUpTo records, under adopt: a bit for each rank whose cmax
    // setCmax changed since the last sortOrder; while `ascending_`, every
    // other rank's cmax still lies in ascending order, so the ranking only
    // sorts the changed ones and merges them in.
    LargeBuffer<std::uint64_t> changed_;
    bool tracked_ = false;
    bool ascending_ = false;
    std::int32_t criticalCount_ = 0;
    int pausedSorts_ = 0;
    int nextPause_ = 1;
    std::int32_t count_ = 0;
    int levels_ = 0;
    std::int64_t levelStart_[kMaxLevels] = {};
    std::int64_t levelSize_[kMaxLevels] = {};
};

// One sort with a sorter of its own.
void fastSortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi);

}  // namespace learnsched
