#include "solvers/fast_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "model/float_errors.h"
#include "solvers/genetic.h"

namespace learnsched {

namespace {

// Ranges this short are cheaper to scan than to search; once a range is
// handed to the plain scan it is sorted to the end there, so the tree's
// entries for it are never read again and need no updates.
constexpr std::int32_t kScanBelow = 48;
// Positions probed one by one after a record below the pivot before the
// tree is searched: records below the pivot often come in runs.
constexpr std::int32_t kProbe = 4;

// Short ranges go to the literal quicksort itself: scanning them is
// cheaper than searching, and it makes exactly the exchanges this sorter
// stands for.
void scanSort(Individual* p, std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    sortPopulation(std::span<Individual>(p, static_cast<std::size_t>(hi) + 1), lo, hi, &poll);
}

std::size_t leavesFor(std::int32_t count)
{
    return count > 0 ? std::bit_ceil(static_cast<std::uint32_t>(count)) : 0;
}

float smaller(float x, float y) { return y < x ? y : x; }

}  // namespace

void FastPopulationSorter::reserve(std::int32_t count)
{
    tree_.reserve(2 * leavesFor(count));
    moved_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
}

std::size_t FastPopulationSorter::storageBytes(std::int32_t count)
{
    return 2 * leavesFor(count) * sizeof(float) + (count > 0 ? static_cast<std::size_t>(count) : 0) * sizeof(std::int32_t);
}

void FastPopulationSorter::build(const Individual* population, std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    const std::int32_t count = hi - lo + 1;
    origin_ = lo;
    leaves_ = static_cast<std::int32_t>(std::bit_ceil(static_cast<std::uint32_t>(count)));
    // Filled in stretches, so that a cancel is heard while a large tree
    // is first written.
    // (The storage is reserved; its first writing touches every page of it.)
    const std::size_t size = 2 * static_cast<std::size_t>(leaves_);
    constexpr float kEmpty = std::numeric_limits<float>::infinity();
    constexpr std::size_t kStretch = std::size_t{1} << 16;
    if (tree_.size() > size) tree_.resize(size);
    const std::size_t kept = tree_.size();
    for (std::size_t from = 0; from < kept; from += kStretch) {
        std::fill(tree_.begin() + static_cast<std::ptrdiff_t>(from),
                  tree_.begin() + static_cast<std::ptrdiff_t>(std::min(kept, from + kStretch)), kEmpty);
        poll.step(16384);
    }
    while (tree_.size() < size) {
        tree_.resize(std::min(size, tree_.size() + kStretch), kEmpty);
        poll.step(16384);
    }
    for (std::int32_t k = 0; k < count; ++k) {
        tree_[leaves_ + k] = population[lo + k].cmax;
        if ((k & 65535) == 65535) poll.step(65536);
    }
    for (std::int32_t node = leaves_ - 1; node >= 1; --node) {
        tree_[node] = smaller(tree_[2 * node], tree_[2 * node + 1]);
        if ((node & 65535) == 0) poll.step(65536);
    }
}

void FastPopulationSorter::update(std::int32_t position, float value)
{
    std::int32_t node = leaves_ + (position - origin_);
    tree_[node] = value;
    for (node >>= 1; node >= 1; node >>= 1) {
        const float m = smaller(tree_[2 * node], tree_[2 * node + 1]);
        if (std::bit_cast<std::uint32_t>(m) == std::bit_cast<std::uint32_t>(tree_[node])) break;
        tree_[node] = m;
    }
}

std::int32_t FastPopulationSorter::firstBelow(std::int32_t from, std::int32_t to, float x) const
{
    if (from > to) return -1;
    std::int32_t left = leaves_ + (from - origin_);
    std::int32_t right = leaves_ + (to - origin_) + 1;  // one past the end
    std::int32_t rightNodes[32];
    int rightCount = 0;
    std::int32_t found = 0;
    while (left < right) {
        if (left & 1) {
            if (tree_[left] < x) {
                found = left;
                break;
            }
            ++left;
        }
        if (right & 1) rightNodes[rightCount++] = --right;
        left >>= 1;
        right >>= 1;
    }
    // Nodes taken from the left come before every node taken from the
    // right, and those lie in descending order of position.
    while (found == 0 && rightCount > 0) {
        const std::int32_t node = rightNodes[--rightCount];
        if (tree_[node] < x) found = node;
    }
    if (found == 0) return -1;
    while (found < leaves_) {
        found *= 2;
        if (!(tree_[found] < x)) ++found;
    }
    return origin_ + (found - leaves_);
}

void FastPopulationSorter::refresh(const Individual* population, std::int32_t from, std::int32_t to, CancelPoll& poll)
{
    std::int32_t left = leaves_ + (from - origin_);
    std::int32_t right = leaves_ + (to - origin_);
    for (std::int32_t node = left; node <= right; ++node) {
        tree_[node] = population[origin_ + (node - leaves_)].cmax;
        if (((node - left) & 65535) == 65535) poll.step(16384);
    }
    for (left >>= 1, right >>= 1; left >= 1; left >>= 1, right >>= 1)
        for (std::int32_t node = left; node <= right; ++node) {
            tree_[node] = smaller(tree_[2 * node], tree_[2 * node + 1]);
            if (((node - left) & 65535) == 65535) poll.step(16384);
        }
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
        scanSort(population, lo, hi, poll);
        return;
    }
    build(population, lo, hi, poll);
    sortRange(population, lo, hi, poll);
}

void FastPopulationSorter::sortRange(Individual* p, std::int32_t lo, std::int32_t hi, CancelPoll& poll)
{
    while (lo < hi) {
        poll.step(1);
        if (hi - lo < kScanBelow) {
            scanSort(p, lo, hi, poll);
            return;
        }
        // The scan: every record below the pivot, in position order, goes
        // to ++last. The search only looks beyond the record just moved,
        // where nothing has changed yet, so the tree is brought up to date
        // after the scan rather than on every exchange.
        const float pivot = p[lo].cmax;
        std::int32_t last = lo;
        moved_.clear();
        std::int32_t i = firstBelow(lo + 1, hi, pivot);
        while (i >= 0) {
            poll.step(1);
            ++last;
            if (last != i) {
                std::swap(p[last], p[i]);
                moved_.push_back(i);
            }
            // The next record below the pivot: a few neighbours first, then
            // the tree.
            std::int32_t next = -1;
            const std::int32_t probeEnd = i + kProbe < hi ? i + kProbe : hi;
            for (std::int32_t k = i + 1; k <= probeEnd; ++k) {
                if (p[k].cmax < pivot) {
                    next = k;
                    break;
                }
            }
            if (next < 0) next = firstBelow(probeEnd + 1, hi, pivot);
            i = next;
        }
        if (last == lo) {
            // Nothing below the pivot: the partition changes nothing. The
            // records that follow with the pivot's value find nothing below
            // them either (every record of the range is at least the
            // pivot), so their partitions change nothing too and are
            // skipped without a search.
            ++lo;
            while (lo < hi && p[lo].cmax == pivot) {
                ++lo;
                poll.step(1);
            }
            continue;
        }
        std::swap(p[lo], p[last]);
        // Positions lo..last and the scanned positions that received a
        // record changed: a few point updates, or one pass over the range
        // when that is cheaper.
        const std::int64_t pointWork = 2 * (static_cast<std::int64_t>(moved_.size()) + (last - lo + 1)) *
                                       std::bit_width(static_cast<std::uint32_t>(leaves_));
        const std::int32_t reach = moved_.empty() || moved_.back() < last ? last : moved_.back();
        if (pointWork > 2 * static_cast<std::int64_t>(reach - lo + 1)) {
            refresh(p, lo, reach, poll);
        } else {
            for (std::int32_t k = lo; k <= last; ++k) update(k, p[k].cmax);
            for (std::int32_t k : moved_) update(k, p[k].cmax);
        }
        if (last - lo < hi - last) {
            sortRange(p, lo, last - 1, poll);
            lo = last + 1;
        } else {
            sortRange(p, last + 1, hi, poll);
            hi = last - 1;
        }
    }
}

void fastSortPopulation(std::span<Individual> population, std::int32_t lo, std::int32_t hi)
{
    FastPopulationSorter sorter;
    sorter.sort(population, lo, hi);
}

}  // namespace learnsched
