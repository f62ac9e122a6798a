#include "solvers/fast_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/float_errors.h"
#include "solvers/genetic.h"

namespace learnsched {

namespace {

constexpr std::int32_t kFan = kSortFan;
constexpr float kEmpty = std::numeric_limits<float>::infinity();
// From this many records on, place() gathers instead of following cycles.
constexpr std::int32_t kGatherFrom = 1 << 16;
// Up to this many records the sort ranks them first (16 bytes a record:
// the values in order, the ranks, the ranking's scratch and the shared
// values).
constexpr std::int32_t kRankedUpTo = 1 << 16;
constexpr std::size_t kRankingBytesPerRecord = sizeof(float) + 2 * sizeof(std::int32_t) + sizeof(float);

// The bits of a cmax that is not a not-a-number, as an unsigned number in
// the order of the values (-0 just below +0).
std::uint32_t ordered(float x)
{
    const auto bits = std::bit_cast<std::uint32_t>(x);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Words of the bitmap of changed ranks.
std::size_t changedWords(std::int32_t count) { return (static_cast<std::size_t>(count) + 63) / 64; }

std::int64_t roundUp(std::int64_t count) { return (count + kFan - 1) / kFan * kFan; }

// Entries of every level for `count` values, and how many levels.
std::size_t levelEntries(std::int32_t count, int* levels = nullptr, std::int64_t* start = nullptr,
                         std::int64_t* size = nullptr)
{
    std::int64_t entries = roundUp(count > 0 ? count : 1);
    std::int64_t total = 0;
    int k = 0;
    for (;;) {
        if (start) start[k] = total, size[k] = entries;
        total += entries;
        ++k;
        if (entries <= kFan) break;
        entries = roundUp(entries / kFan);
    }
    if (levels) *levels = k;
    return static_cast<std::size_t>(total);
}

}  // namespace

void FastPopulationSorter::reserve(std::int32_t count)
{
    if (count > 0) ensureStorage(count);
}

void FastPopulationSorter::ensureStorage(std::int32_t count)
{
    const auto records = static_cast<std::size_t>(count);
    values_.ensure(levelEntries(count));
    positions_.ensure(2 * records);
    if (count <= kRankedUpTo) {
        sortedKeys_.ensure(records);
        ranks_.ensure(records);
        rankScratch_.ensure(records);
        critical_.ensure(records);
        changed_.ensure(changedWords(count));
    }
}

std::size_t FastPopulationSorter::storageBytes(std::int32_t count)
{
    if (count <= 0) return 0;
    const auto records = static_cast<std::size_t>(count);
    std::size_t bytes = largeAllocationBytes(levelEntries(count) * sizeof(float)) +
                        largeAllocationBytes(2 * records * sizeof(std::int32_t));
    if (count <= kRankedUpTo) bytes += kRankingBytesPerRecord * records + changedWords(count) * sizeof(std::uint64_t);
    return bytes;
}

void FastPopulationSorter::build(const Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    count_ = hi - lo + 1;
    levelEntries(count_, &levels_, levelStart_, levelSize_);
    if (levels_ > kMaxLevels) throw std::length_error("FastPopulationSorter: too many records");
    // (Reserved storage: the first writing touches its pages, so a cancel
    // is heard every 2^16 entries.)
    ensureStorage(count_);
    float* key = keys();
    std::int32_t* origin = origins();
    for (std::int32_t k = 0; k < count_; ++k) {
        key[k] = population[lo + k].cmax;
        origin[k] = k;
        if ((k & 65535) == 65535) poll.step(65536);
    }
    std::fill(key + count_, key + levelSize_[0], kEmpty);
    ascending_ = false;
    tracked_ = count_ <= kRankedUpTo;
}

void FastPopulationSorter::sort(std::span<Individual> records, std::int32_t lo, std::int32_t hi, CancelPoll* given)
{
    if (lo >= hi) return;
    CancelPoll none;
    CancelPoll& poll = given ? *given : none;
    Individual* const population = records.data();
    for (std::int32_t k = lo; k <= hi; ++k) {
        if (((k - lo) & 65535) == 65535) poll.step(16384);
        if (!std::isnan(population[k].cmax)) continue;
        // The quicksort's first partition compares record k with the pivot
        // (or, when k is the pivot, the pivot with the next record), after
        // the exchanges of the records below the pivot scanned before it.
        const std::int32_t compared = k == lo ? lo + 1 : k;
        const float pivot = population[lo].cmax;
        std::int32_t last = lo;
        for (std::int32_t i = lo + 1; i < compared; ++i)
            if (population[i].cmax < pivot) std::swap(population[++last], population[i]);
        lessThan(population[compared].cmax, pivot);  // raises
        raiseFloatError(FloatErrorKind::InvalidOperation);
    }
    if (hi - lo < kSortScanBelow) {
        sortPopulation(std::span<Individual>(population, static_cast<std::size_t>(hi) + 1), lo, hi, &poll);
        return;
    }
    build(population, lo, hi, poll);
    exchange(population + lo, poll);
    place(population, lo, poll);
}

void FastPopulationSorter::adopt(std::span<const Individual> records, CancelPoll* given)
{
    CancelPoll none;
    build(records.data(), 0, static_cast<std::int32_t>(records.size()) - 1, given ? *given : none);
}

void FastPopulationSorter::sortOrder(std::span<Individual> records, CancelPoll* given)
{
    if (count_ < 2) return;
    CancelPoll none;
    CancelPoll& poll = given ? *given : none;
    // Not-a-numbers looked for 2^16 values at a time, each stretch without
    // a branch a value.
    const float* const key = keys();
    for (std::int32_t from = 0; from < count_; from += 65536) {
        const std::int32_t end = count_ - from > 65536 ? from + 65536 : count_;
        std::uint32_t found = 0;
        for (std::int32_t k = from; k < end; ++k)
            found |= (std::bit_cast<std::uint32_t>(key[k]) & 0x7FFFFFFFu) > 0x7F800000u;
        if (end - from == 65536) poll.step(16384);
        if (!found) continue;
        // The records to their ranks, and the sort that raises as the
        // quicksort does, after the same exchanges.
        place(records.data(), 0, poll);
        sort(records, 0, count_ - 1, &poll);
        return;
    }
    exchange(records.data(), poll);
    // The keys ascend now, and no rank has changed since.
    if (tracked_) {
        std::fill(changed_.data(), changed_.data() + changedWords(count_), std::uint64_t{0});
        ascending_ = true;
    }
}

void FastPopulationSorter::exchange(const Individual* records, CancelPoll& poll)
{
    SortTree tree{keys(), origins(), origins() + count_, count_, levels_, levelStart_, levelSize_};
    // The ranking pays where most records are placed by rank. Where fewer
    // than a quarter were, the next sorts go without it, for 1, 3, 7, ...
    // sorts (at most 63), after each of which it is tried again.
    const bool ranking = count_ <= kRankedUpTo && pausedSorts_ == 0;
    if (pausedSorts_ > 0) --pausedSorts_;
    std::int64_t placed = 0;
    if (ranking) {
        if (!rank(records, poll)) {
            nextPause_ = 1;
            return;
        }
        tree.ranks = ranks_.data();
        tree.sortedKeys = sortedKeys_.data();
        tree.critical = critical_.data();
        tree.criticalCount = criticalCount_;
        tree.placedByRank = &placed;
    }
    static_assert(kSortPollEvery == CancelPoll::kEvery, "the kernel polls as the sorter's own loops do");
    SortPoll kernelPoll{poll.steps(), &poll, [](void* p) { static_cast<const CancelPoll*>(p)->poll(); }};
    if (!kernels_->sort(tree, kernelPoll)) throw std::logic_error("FastPopulationSorter: a node is below its children");
    poll.setSteps(kernelPoll.steps);
    if (ranking) {
        if (4 * placed >= count_) {
            nextPause_ = 1;
        } else {
            pausedSorts_ = nextPause_;
            nextPause_ = nextPause_ < 32 ? 2 * nextPause_ + 1 : 63;
        }
    }
}

bool FastPopulationSorter::rank(const Individual* records, CancelPoll& poll)
{
    const auto count = static_cast<std::size_t>(count_);
    float* const key = keys();
    std::int32_t* const origin = origins();

    // A least-significant-digit radix sort of the positions by their cmax
    // bits, in three digits of 11, 11 and 10 bits (a digit that all share
    // is passed over), between the room for moved positions (unused until
    // the exchanges) and the ranking's scratch; the first digit sorted
    // reads the positions 0, 1, ... as they come.
    std::int32_t* from = origin + count;
    std::int32_t* to = rankScratch_.data();
    // Where few ranks changed since the last sort, the others ascend
    // already: only the changed ones are sorted and merged in (their sort
    // costs more a position than the radix sort's, so only up to an
    // eighth of the records).
    if (ascending_) {
        std::size_t changed = 0;
        for (std::size_t w = 0; w < changedWords(count_); ++w)
            changed += static_cast<std::size_t>(std::popcount(changed_[w]));
        if (8 * changed <= count) {
            mergeChanged(from, to);
            poll.step(static_cast<std::uint32_t>(count / 4));
            return rankFrom(records, from, to, poll);
        }
    }
    bool first = true;
    constexpr int kDigits = 3;
    constexpr int kShift[kDigits] = {0, 11, 22};
    constexpr std::uint32_t kBuckets = 2048;
    std::uint32_t counts[kDigits][kBuckets] = {};
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t bits = ordered(key[k]);
        for (int d = 0; d < kDigits; ++d) ++counts[d][(bits >> kShift[d]) & (kBuckets - 1)];
    }
    for (int d = 0; d < kDigits; ++d) {
        if (counts[d][(ordered(key[0]) >> kShift[d]) & (kBuckets - 1)] == count) continue;
        std::uint32_t start = 0;
        for (std::uint32_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t c = counts[d][b];
            counts[d][b] = start;
            start += c;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto at = first ? static_cast<std::int32_t>(k) : from[k];
            to[counts[d][(ordered(key[at]) >> kShift[d]) & (kBuckets - 1)]++] = at;
        }
        first = false;
        std::swap(from, to);
    }
    if (first)  // every value alike in every digit
        for (std::size_t k = 0; k < count; ++k) from[k] = static_cast<std::int32_t>(k);
    poll.step(static_cast<std::uint32_t>(count / 4));
    return rankFrom(records, from, to, poll);
}

void FastPopulationSorter::mergeChanged(std::int32_t* out, std::int32_t* scratch) const
{
    const auto count = static_cast<std::size_t>(count_);
    const float* const key = values_.data();
    const std::uint64_t* const changed = changed_.data();
    // The unchanged positions, ascending already, from the front of the
    // scratch; the changed ones from its back, then sorted.
    // (Both places written and one kept: no branch a position.)
    std::size_t kept = 0, moved = count;
    for (std::size_t k = 0; k < count; ++k) {
        const auto bit = static_cast<std::size_t>((changed[k >> 6] >> (k & 63)) & 1);
        scratch[kept] = static_cast<std::int32_t>(k);
        scratch[moved - 1] = static_cast<std::int32_t>(k);
        kept += 1 - bit;
        moved -= bit;
    }
    // (By value: the unchanged ones ascend by value, -0 and +0 in either
    // order; there is no not-a-number.)
    const auto byKey = [key](std::int32_t a, std::int32_t b) { return key[a] < key[b]; };
    std::sort(scratch + moved, scratch + count, byKey);
    // The merge, without a branch a position: each step takes the changed
    // one only where it lies strictly below the unchanged one.
    std::size_t a = 0, b = moved, o = 0;
    while (a < kept && b < count) {
        const std::int32_t x = scratch[a], y = scratch[b];
        const bool takeChanged = key[y] < key[x];
        out[o++] = takeChanged ? y : x;
        a += takeChanged ? 0 : 1;
        b += takeChanged ? 1 : 0;
    }
    while (a < kept) out[o++] = scratch[a++];
    while (b < count) out[o++] = scratch[b++];
}

bool FastPopulationSorter::rankFrom(const Individual* records, const std::int32_t* from, std::int32_t* to,
                                    CancelPoll& poll)
{
    const auto count = static_cast<std::size_t>(count_);
    float* const key = keys();
    std::int32_t* const origin = origins();

    // Ranks, and the values shared by records with different contents
    // (equal values lie side by side now; -0 and +0 are equal values of
    // different records).
    float* const sorted = sortedKeys_.data();
    std::int32_t* const ranks = ranks_.data();
    float* const critical = critical_.data();
    criticalCount_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t at = from[i];
        sorted[i] = key[at];
        ranks[origin[at]] = static_cast<std::int32_t>(i);
        if (i == 0 || !(sorted[i] == sorted[i - 1])) continue;
        const std::int32_t before = from[i - 1];
        if (std::memcmp(&records[origin[at]], &records[origin[before]], sizeof(Individual)) == 0) continue;
        if (criticalCount_ == 0 || !(critical[criticalCount_ - 1] == sorted[i])) critical[criticalCount_++] = sorted[i];
    }
    poll.step(static_cast<std::uint32_t>(count / 4));
    if (criticalCount_ > 0) return true;
    // The ascending order is the arrangement: the origins in that order
    // (by way of the other buffer), the keys with them.
    for (std::size_t i = 0; i < count; ++i) to[i] = origin[from[i]];
    for (std::size_t i = 0; i < count; ++i) {
        key[i] = sorted[i];
        origin[i] = to[i];
    }
    return false;
}

void FastPopulationSorter::place(Individual* population, std::int32_t lo, CancelPoll& poll)
{
    std::int32_t* const origin = origins();
    Individual* const p = population + lo;
    if (count_ >= kGatherFrom) {
        // Position k receives the record that started at origin[k]. Past
        // the caches, following the permutation's cycles waits on memory
        // at every step; gathering reads independent places, which the
        // processor overlaps. The compact copy and the moved positions are
        // free by now: together 8 bytes a record, so the records are
        // gathered a third at a time, each third from its old places
        // before any of it is written.
        static_assert(sizeof(Individual) == 24, "three words of 8 bytes");
        // (The halves are copied as bytes: the storage holds floats and
        // positions.)
        float* const lowHalves = keys();
        std::int32_t* const highHalves = origin + count_;
        unsigned char* const bytes = reinterpret_cast<unsigned char*>(p);
        for (int word = 0; word < 3; ++word) {
            const std::size_t offset = static_cast<std::size_t>(word) * 8;
            for (std::int32_t k = 0; k < count_; ++k) {
                if ((k & 65535) == 65535) poll.step(16384);
                std::uint64_t w;
                std::memcpy(&w, bytes + static_cast<std::size_t>(origin[k]) * sizeof(Individual) + offset, 8);
                const auto low = static_cast<std::uint32_t>(w), high = static_cast<std::uint32_t>(w >> 32);
                std::memcpy(lowHalves + k, &low, 4);
                std::memcpy(highHalves + k, &high, 4);
            }
            for (std::int32_t k = 0; k < count_; ++k) {
                std::uint32_t low, high;
                std::memcpy(&low, lowHalves + k, 4);
                std::memcpy(&high, highHalves + k, 4);
                const std::uint64_t w = low | (static_cast<std::uint64_t>(high) << 32);
                std::memcpy(bytes + static_cast<std::size_t>(k) * sizeof(Individual) + offset, &w, 8);
            }
        }
        return;
    }
    // In the caches: each cycle of the permutation followed once, every
    // record moved once.
    for (std::int32_t k = 0; k < count_; ++k) {
        if ((k & 65535) == 65535) poll.step(16384);
        if (origin[k] == k) continue;
        const Individual held = p[k];
        std::int32_t j = k;
        for (;;) {
            const std::int32_t from = origin[j];
            origin[j] = j;
            if (from == k) {
                p[j] = held;
                break;
            }
            p[j] = p[from];
            j = from;
        }
    }
}

void fastSortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi)
{
    FastPopulationSorter sorter;
    sorter.sort(population, lo, hi);
}

}  // namespace learnsched
