// The population sort, with the exchanges of the quicksort whose pivot is
// the first record of its range, in the same order, but without comparing
// records that do not move.
//
// In a partition only the records below the pivot move, each by one
// exchange in scan order, and a record scanned later is never touched by an
// earlier exchange. So the records below the pivot can be found by a
// search in a tree of the minimum cmax over positions (kept up to date on
// every exchange) instead of by comparing every record with the pivot. A
// partition in which no record is below the pivot changes nothing and
// costs one search. On a nearly sorted population, the common case from
// the second sort of a run on, that turns the quicksort's S^2 comparisons
// into about S log S steps. The arrangement of ties is exactly the
// quicksort's.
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
#include <vector>

#include "model/problem_state.h"
#include "solvers/progress_gate.h"

namespace learnsched {

// Keeps its search tree between calls, so that a run that sorts once per
// generation allocates only at its first sort.
class FastPopulationSorter {
public:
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
    void sortRange(Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll);
    void build(const Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll);
    void update(std::int32_t position, float value);
    // The first position in from..to (inclusive) whose cmax is below x, or
    // -1.
    std::int32_t firstBelow(std::int32_t from, std::int32_t to, float x) const;
    // Leaves from..to set again from the population, with their ancestors.
    void refresh(const Individual* population, std::int32_t from, std::int32_t to, CancelPoll& poll);

    std::vector<float> tree_;  // leaves at leaves_ .. 2 * leaves_ - 1
    std::vector<std::int32_t> moved_;  // scanned positions that received a record
    std::int32_t leaves_ = 0;
    std::int32_t origin_ = 0;  // population position of the first leaf
};

// One sort with a sorter of its own.
void fastSortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi);

}  // namespace learnsched
