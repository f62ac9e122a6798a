#include "solvers/fast_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "model/float_errors.h"
#include "solvers/genetic.h"

namespace learnsched {

namespace {

// Ranges this short are cheaper to scan than to search; once a range is
// handed to the plain scan it is sorted to the end there.
constexpr std::int32_t kScanBelow = 48;
constexpr std::int32_t kFan = 16;
constexpr float kEmpty = std::numeric_limits<float>::infinity();
// From this many records on, place() gathers instead of following cycles.
constexpr std::int32_t kGatherFrom = 1 << 16;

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

// Bit k set where p[k] < x, for k = 0..15.
inline std::uint32_t below(const float* p, float x)
{
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(x);
    const auto m0 = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(p), v)));
    const auto m1 = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(p + 4), v)));
    const auto m2 = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(p + 8), v)));
    const auto m3 = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(p + 12), v)));
    return m0 | (m1 << 4) | (m2 << 8) | (m3 << 12);
#else
    std::uint32_t m = 0;
    for (int k = 0; k < kFan; ++k)
        if (p[k] < x) m |= std::uint32_t{1} << k;
    return m;
#endif
}

// The least of p[0..15]. (Of two zeros either may come back: the tree is
// only ever compared with "<", for which they are equal.)
inline float least(const float* p)
{
#if defined(__SSE2__)
    __m128 m = _mm_min_ps(_mm_min_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4)),
                          _mm_min_ps(_mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
#else
    float m = p[0];
    for (int k = 1; k < kFan; ++k) m = p[k] < m ? p[k] : m;
    return m;
#endif
}

}  // namespace

void FastPopulationSorter::reserve(std::int32_t count)
{
    if (count <= 0) return;
    values_.reserve(levelEntries(count));
    positions_.reserve(2 * static_cast<std::size_t>(count));
}

std::size_t FastPopulationSorter::storageBytes(std::int32_t count)
{
    if (count <= 0) return 0;
    return levelEntries(count) * sizeof(float) + 2 * static_cast<std::size_t>(count) * sizeof(std::int32_t);
}

void FastPopulationSorter::build(const Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    count_ = hi - lo + 1;
    const std::size_t entries = levelEntries(count_, &levels_, levelStart_, levelSize_);
    if (levels_ > kMaxLevels) throw std::length_error("FastPopulationSorter: too many records");
    // (Reserved storage: the first writing touches its pages, so a cancel
    // is heard every 2^16 entries.)
    values_.resize(entries);
    positions_.resize(2 * static_cast<std::size_t>(count_));
    float* key = keys();
    std::int32_t* origin = origins();
    for (std::int32_t k = 0; k < count_; ++k) {
        key[k] = population[lo + k].cmax;
        origin[k] = k;
        if ((k & 65535) == 65535) poll.step(65536);
    }
    std::fill(key + count_, key + levelSize_[0], kEmpty);
    for (int k = 1; k < levels_; ++k) {
        const float* below = level(k - 1);
        float* here = level(k);
        const std::int64_t used = levelSize_[k - 1] / kFan;
        for (std::int64_t node = 0; node < used; ++node) {
            here[node] = least(below + kFan * node);
            if ((node & 4095) == 4095) poll.step(65536);
        }
        std::fill(here + used, here + levelSize_[k], kEmpty);
    }
    moved_ = 0;
}

std::int32_t FastPopulationSorter::firstBelow(std::int32_t from, float x) const
{
    // Up: the rest of the group of `from`, then the groups after it, one
    // level higher each time; down: the first child below x, level by
    // level. Everything after `from` is up to date (see sortRange), so a
    // node below x always has a child below x.
    std::int32_t position = from;
    for (int k = 0; k < levels_; ++k) {
        if (position >= levelSize_[k]) return -1;
        const std::int32_t group = position & ~(kFan - 1);
        const std::uint32_t hits = below(level(k) + group, x) & (~std::uint32_t{0} << (position & (kFan - 1)));
        if (hits != 0) {
            std::int32_t node = group + std::countr_zero(hits);
            while (k > 0) {
                --k;
                const std::uint32_t children = below(level(k) + kFan * node, x);
                if (children == 0) throw std::logic_error("FastPopulationSorter: a node is below its children");
                node = kFan * node + std::countr_zero(children);
            }
            return node < count_ ? node : -1;
        }
        position = (position >> 4) + 1;
    }
    return -1;
}

void FastPopulationSorter::refresh(std::int32_t from, std::int32_t to)
{
    for (int k = 1; k < levels_; ++k) {
        from >>= 4;
        to >>= 4;
        const float* below = level(k - 1);
        float* here = level(k);
        for (std::int32_t node = from; node <= to; ++node) here[node] = least(below + kFan * node);
    }
}

void FastPopulationSorter::update(std::int32_t position)
{
    for (int k = 1; k < levels_; ++k) {
        position >>= 4;
        const float m = least(level(k - 1) + kFan * position);
        float& node = level(k)[position];
        if (std::bit_cast<std::uint32_t>(m) == std::bit_cast<std::uint32_t>(node)) return;
        node = m;
    }
}

void FastPopulationSorter::scanSort(std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    // The literal quicksort's exchanges, on the compact copy; the tree is
    // set again over the range when anything moved.
    if (scanRange(lo, hi, poll)) refresh(lo, hi);
}

bool FastPopulationSorter::scanRange(std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    float* key = keys();
    std::int32_t* origin = origins();
    bool moved = false;
    while (lo < hi) {
        std::int32_t last = lo;
        for (std::int32_t i = lo + 1; i <= hi; ++i) {
            if (key[i] < key[lo]) {
                ++last;
                std::swap(key[last], key[i]);
                std::swap(origin[last], origin[i]);
            }
        }
        poll.step(1);
        if (last != lo) {
            moved = true;
            std::swap(key[lo], key[last]);
            std::swap(origin[lo], origin[last]);
        }
        if (last - lo < hi - last) {
            moved |= scanRange(lo, last - 1, poll);
            lo = last + 1;
        } else {
            moved |= scanRange(last + 1, hi, poll);
            hi = last - 1;
        }
    }
    return moved;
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
    if (hi - lo < kScanBelow) {
        sortPopulation(std::span<Individual>(population, static_cast<std::size_t>(hi) + 1), lo, hi, &poll);
        return;
    }
    build(population, lo, hi, poll);
    sortRange(0, hi - lo, poll);
    place(population, lo, poll);
}

void FastPopulationSorter::sortRange(std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    float* const key = keys();
    std::int32_t* const origin = origins();
    std::int32_t* const moved = origin + count_;
    while (lo < hi) {
        poll.step(1);
        if (hi - lo < kScanBelow) {
            scanSort(lo, hi, poll);
            return;
        }
        // The scan: every record below the pivot, in position order, goes
        // to ++last. The search only looks beyond the record just moved,
        // where nothing has changed yet, so the tree is brought up to date
        // after the scan rather than on every exchange.
        const float pivot = key[lo];
        std::int32_t last = lo;
        moved_ = 0;
        // A group of 16 found to hold records below the pivot is taken
        // whole: an exchange only touches positions up to the record it
        // moves, so the rest of the group's comparisons still hold.
        for (std::int32_t from = lo + 1;;) {
            const std::int32_t i = firstBelow(from, pivot);
            if (i < 0 || i > hi) break;
            const std::int32_t group = i & ~(kFan - 1);
            std::uint32_t hits = below(key + group, pivot) & (~std::uint32_t{0} << (i & (kFan - 1)));
            const std::int32_t end = std::min(hi, group + kFan - 1);
            for (; hits != 0; hits &= hits - 1) {
                const std::int32_t j = group + std::countr_zero(hits);
                if (j > end) break;
                poll.step(1);
                ++last;
                if (last != j) {
                    std::swap(key[last], key[j]);
                    std::swap(origin[last], origin[j]);
                    moved[moved_++] = j;
                }
            }
            from = group + kFan;
            if (from > hi) break;
        }
        if (last == lo) {
            // Nothing below the pivot: the partition changes nothing. The
            // records that follow with the pivot's value find nothing below
            // them either (every record of the range is at least the
            // pivot), so their partitions change nothing too and are
            // skipped without a search.
            ++lo;
            while (lo < hi && key[lo] == pivot) {
                ++lo;
                poll.step(1);
            }
            continue;
        }
        std::swap(key[lo], key[last]);
        std::swap(origin[lo], origin[last]);
        // Positions lo..last and the scanned positions that received a
        // record changed: their ancestors one by one, or the whole stretch
        // to the last of them when that is cheaper.
        const std::int32_t reach = moved_ == 0 || moved[moved_ - 1] < last ? last : moved[moved_ - 1];
        if (static_cast<std::int64_t>(moved_) * (levels_ - 1) * kFan > static_cast<std::int64_t>(reach - last)) {
            refresh(lo, reach);
        } else {
            refresh(lo, last);
            for (std::int32_t k = 0; k < moved_; ++k) update(moved[k]);
        }
        if (last - lo < hi - last) {
            sortRange(lo, last - 1, poll);
            lo = last + 1;
        } else {
            sortRange(last + 1, hi, poll);
            hi = last - 1;
        }
    }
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
        std::uint32_t* const lowHalves = reinterpret_cast<std::uint32_t*>(keys());
        std::uint32_t* const highHalves = reinterpret_cast<std::uint32_t*>(origin + count_);
        unsigned char* const bytes = reinterpret_cast<unsigned char*>(p);
        for (int word = 0; word < 3; ++word) {
            const std::size_t offset = static_cast<std::size_t>(word) * 8;
            for (std::int32_t k = 0; k < count_; ++k) {
                if ((k & 65535) == 65535) poll.step(16384);
                std::uint64_t w;
                std::memcpy(&w, bytes + static_cast<std::size_t>(origin[k]) * sizeof(Individual) + offset, 8);
                lowHalves[k] = static_cast<std::uint32_t>(w);
                highHalves[k] = static_cast<std::uint32_t>(w >> 32);
            }
            for (std::int32_t k = 0; k < count_; ++k) {
                const std::uint64_t w = lowHalves[k] | (static_cast<std::uint64_t>(highHalves[k]) << 32);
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
