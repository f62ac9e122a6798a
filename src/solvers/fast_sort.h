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
// Before the exchanges, the records are ranked by cmax (a radix sort) and
// the cmax values that records with different contents share are noted.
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

private:
    // Positions below are counted from the first record of the sort. Level
    // 0 of the tree and the origins from records lo..hi.
    void build(const Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll);
    // The storage for sorting `count` records at once, the earlier contents
    // not kept.
    void ensureStorage(std::int32_t count);
    // Records lo.. of the population to the places the exchanges gave them.
    void place(Individual* population, std::int32_t lo, CancelPoll& poll);

    // The records lo.. in ascending cmax and their ranks (sortedKeys_,
    // ranks_), and the cmax values shared by records with different
    // contents (critical_); false when there are none, and then the
    // ascending order is the arrangement (keys and origins set to it).
    bool rank(const Individual* population, std::int32_t lo, CancelPoll& poll);

    float* keys() { return values_.data(); }
    std::int32_t* origins() { return positions_.data(); }

    static constexpr int kMaxLevels = 10;
    const Kernels* kernels_;
    // Level 0 holds the cmax values (then +infinity up to a multiple of 16),
    // level k + 1 the minimum of each 16 entries of level k; the last level
    // is one group of 16.
    LargeBuffer<float> values_;
    // The record's starting position for each cmax value, then the scanned
    // positions that received a record in the current partition.
    LargeBuffer<std::int32_t> positions_;
    // Up to kRankedUpTo records: the ranking's result and the critical
    // values; how many sorts go without it before it is tried again.
    LargeBuffer<float> sortedKeys_;
    LargeBuffer<std::int32_t> ranks_;
    LargeBuffer<float> critical_;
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
