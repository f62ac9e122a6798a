// The population sorter's tree and exchanges (fast_sort.h says why they
// give the quicksort's arrangement), for every processor and for AVX-512,
// where sixteen values are compared with one instruction and the least of
// sixteen found with one reduction.
//
// The kernels take plain tables and nothing else, because each is compiled
// for its own instruction set: nothing they define may be shared with code
// compiled for another. Even their cancel polls go through a plain counter
// and a function pointer.
#pragma once

#include <cstdint>

namespace learnsched {

// Children per node of the tree: one cache line of floats.
inline constexpr int kSortFan = 16;
// Ranges this short are cheaper to scan than to search; once a range is
// handed to the plain scan it is sorted to the end there.
inline constexpr std::int32_t kSortScanBelow = 48;

// The sorter's storage. Positions are counted from the first record of the
// sort.
struct SortTree {
    // Level 0 holds the cmax values (then +infinity up to a multiple of
    // 16), level k + 1 the least of each 16 entries of level k; the last
    // level is one group of 16. Level k starts at levelStart[k] and holds
    // levelSize[k] entries.
    float* values = nullptr;
    // origins[k]: the starting position of the record whose cmax is at
    // position k; moved: room for the scanned positions that received a
    // record in one partition.
    std::int32_t* origins = nullptr;
    std::int32_t* moved = nullptr;
    std::int32_t count = 0;
    int levels = 0;
    const std::int64_t* levelStart = nullptr;
    const std::int64_t* levelSize = nullptr;
    // Where given (ranks not null): the records' cmax values in ascending
    // order (sortedKeys), each record's place in that order by its
    // starting position (ranks), and, ascending, the cmax values that two
    // records with different contents share (critical). A range that holds
    // none of the critical values ends in ascending order whatever the
    // exchanges, since its equal values belong to records alike to the
    // byte: it is placed by rank at once.
    const std::int32_t* ranks = nullptr;
    const float* sortedKeys = nullptr;
    const float* critical = nullptr;
    std::int32_t criticalCount = 0;
    // Where given: receives the number of records placed by rank.
    std::int64_t* placedByRank = nullptr;
};

// The cancel poll: `steps` counts the work; whenever it reaches
// kSortPollEvery it starts again from 0 and ask(context) is called, which
// may throw to end the sort.
inline constexpr std::uint32_t kSortPollEvery = 4096;
struct SortPoll {
    std::uint32_t steps = 0;
    void* context = nullptr;
    void (*ask)(void* context) = nullptr;
};

// From level 0 and origins 0..count-1: the upper levels, then the
// quicksort's exchanges over positions 0..count-1 of values and origins.
// Returns false when a node was found to lie below all of its children,
// which only a fault of this code can cause.
bool sortTreePortable(const SortTree& tree, SortPoll& poll);
bool sortTreeAvx512(const SortTree& tree, SortPoll& poll);

}  // namespace learnsched
