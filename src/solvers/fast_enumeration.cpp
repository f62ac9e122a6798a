#include "solvers/fast_enumeration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "solvers/commands.h"
#include "solvers/pass_up_kernel.h"
#include "solvers/large_buffer.h"

namespace learnsched {

namespace {

using Set = std::uint32_t;

// A set of the pass down can cost n searches of a few dozen steps each:
// every 2^12 sets keeps a cancel within a few milliseconds.
constexpr Set kProgressEvery = Set{1} << 12;
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
constexpr float kPlusInfinity = std::numeric_limits<float>::infinity();

// The experience sum of a set of jobs, from two tables of 2^10 partial sums
// (jobs 0..9 and jobs 10..19).
class ExperienceSums {
public:
    explicit ExperienceSums(const CostTable& t)
    {
        const int n = t.jobCount();
        for (Set half = 0; half < kHalf; ++half) {
            std::int32_t low = 0, high = 0;
            for (int j = 0; j < kHalfBits; ++j) {
                if (!(half & (Set{1} << j))) continue;
                if (j < n) low += t.experience(j);
                if (j + kHalfBits < n) high += t.experience(j + kHalfBits);
            }
            low_[half] = low;
            high_[half] = high;
        }
    }
    std::int32_t operator()(Set set) const { return low_[set & (kHalf - 1)] + high_[set >> kHalfBits]; }
    const std::int32_t* low() const { return low_; }
    const std::int32_t* high() const { return high_; }

private:
    static constexpr int kHalfBits = 10;
    static constexpr Set kHalf = Set{1} << kHalfBits;
    std::int32_t low_[kHalf];
    std::int32_t high_[kHalf];
};

// Floats in the order of their values, as unsigned keys: consecutive keys
// are neighbouring floats (-0 and +0 are two neighbours of equal value).
std::uint32_t orderedKey(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}
float fromOrderedKey(std::uint32_t key)
{
    return std::bit_cast<float>((key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key);
}
// The largest float S with round_single(cost + S) <= limit, for a finite
// cost and a limit that is not a not-a-number. The feasible sums form a
// down-set, since the step is monotone: a search over the ordered keys,
// galloping out from the float nearest to limit - cost and then halving.
// The gallop matters: where |S| is far below |limit| the answer lies many
// keys from the first guess (the step is flat over a whole unit in the last
// place of the limit), and walking float by float would take ages.
float largestSumWithin(long double cost, float limit)
{
    if (limit == kMinusInfinity) return kMinusInfinity;
    if (limit == kPlusInfinity) return kPlusInfinity;
    auto within = [cost, limit](std::uint64_t key) {
        const float sum = fromOrderedKey(static_cast<std::uint32_t>(key));
        return static_cast<float>(cost + static_cast<long double>(sum)) <= limit;
    };
    // step(-inf) = -inf is within every limit, step(+inf) = +inf beyond it.
    const std::uint64_t lowest = orderedKey(kMinusInfinity);
    const std::uint64_t highest = orderedKey(kPlusInfinity);
    const std::uint64_t guess = orderedKey(static_cast<float>(static_cast<long double>(limit) - cost));
    std::uint64_t lo, hi;  // within(lo), !within(hi)
    if (within(guess)) {
        lo = guess;
        for (std::uint64_t d = 1;; d *= 2) {
            if (lo + d >= highest) {
                hi = highest;
                break;
            }
            if (!within(lo + d)) {
                hi = lo + d;
                break;
            }
            lo += d;
        }
    } else {
        hi = guess;
        for (std::uint64_t d = 1;; d *= 2) {
            if (hi <= lowest + d) {
                lo = lowest;
                break;
            }
            if (within(hi - d)) {
                lo = hi - d;
                break;
            }
            hi -= d;
        }
    }
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (within(mid) ? lo : hi) = mid;
    }
    return fromOrderedKey(static_cast<std::uint32_t>(lo));
}

class Progress {
public:
    Progress(const EnumerationProgress& hook, std::int64_t total) : hook_(hook), total_(total) {}
    void report(std::int64_t done) const
    {
        if (hook_ && !hook_(done, total_)) throw CommandCancelled();
    }

private:
    const EnumerationProgress& hook_;
    std::int64_t total_;
};

// The pass down over every set, in descending order: theta[P] for all P.
LargeBuffer<float> denseBoundsDown(const CostTable& table, const ExperienceSums& experience,
                                   const LargeBuffer<float>& best, int n, const Progress& progress)
{
    const Set all = (Set{1} << n) - 1;
    const std::int64_t sets = std::int64_t{1} << n;
    LargeBuffer<float> theta(static_cast<std::size_t>(sets));
    theta[all] = best[all];
    for (Set set = all; set-- > 0;) {
        if ((set & (kProgressEvery - 1)) == 0) progress.report(sets + (sets - 1 - set));
        float largest = kMinusInfinity;
        for (Set rest = all & ~set; rest != 0; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            const Set grown = set | (Set{1} << j);
            const float limit = theta[grown];
            if (limit < best[grown]) continue;
            const float within = largestSumWithin(table.cost(experience(grown), j), limit);
            if (within > largest) largest = within;
        }
        theta[set] = largest;
    }
    return theta;
}

struct BoundsDown {
    bool complete = false;  // false: too many sets, the dense pass must run
    std::unordered_map<Set, float> theta;  // every set missing here has -inf
};

// The pass down over the sets reached through sets on an optimal order.
BoundsDown sparseBoundsDown(const CostTable& table, const ExperienceSums& experience,
                            const LargeBuffer<float>& best, int n, std::size_t limitOfSets)
{
    const Set all = (Set{1} << n) - 1;
    BoundsDown r;
    std::vector<Set> level{all}, below;
    r.theta.emplace(all, best[all]);
    for (int size = n; size > 0 && !level.empty(); --size) {
        below.clear();
        for (const Set set : level) {
            const float limit = r.theta.find(set)->second;
            if (limit < best[set]) continue;
            const long double* costs = table.row(experience(set));
            for (Set rest = set; rest != 0; rest &= rest - 1) {
                const int j = std::countr_zero(rest);
                const Set smaller = set & ~(Set{1} << j);
                const float within = largestSumWithin(costs[j], limit);
                const auto [it, fresh] = r.theta.try_emplace(smaller, within);
                if (fresh)
                    below.push_back(smaller);
                else if (within > it->second)
                    it->second = within;
            }
            if (r.theta.size() > limitOfSets) return r;
        }
        level.swap(below);
    }
    r.complete = true;
    return r;
}

// The plain pass up, one set and one step at a time.
std::uint64_t plainPassUp(const CostTable& table, const ExperienceSums& experience, float* best, Set from, Set to,
                          const Progress& progress)
{
    for (Set set = from; set <= to; ++set) {
        if ((set & (kProgressEvery - 1)) == 0) progress.report(set);
        const long double* costs = table.row(experience(set));
        float lowest = kPlusInfinity;
        for (Set rest = set; rest != 0; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            const float v = static_cast<float>(costs[j] + static_cast<long double>(best[set & ~(Set{1} << j)]));
            if (v < lowest) lowest = v;
        }
        best[set] = lowest;
    }
    return 0;
}

// best[P] for every set P: the lowest running sum over all orders of P.
// Where the table's kernels have a pass up, eight sets at a time through it
// (see pass_up_kernel.h); otherwise the plain pass. The same values, and
// the same progress reports, either way. Returns the kernel's count of
// steps done again in extended precision.
std::uint64_t passUp(const CostTable& table, const ExperienceSums& experience, float* best, const Progress& progress)
{
    const int n = table.jobCount();
    const Set all = (Set{1} << n) - 1;
    best[0] = 0.0f;
    const auto kernel = table.kernels().passUp;
    if (!kernel || n < 3) return plainPassUp(table, experience, best, 1, all, progress);

    const std::size_t stride = static_cast<std::size_t>(table.totalExperience()) + 1;
    // The table's costs rounded to double, one column per job.
    const double* costHigh = table.highCosts();
    const std::size_t entries = static_cast<std::size_t>(n) * stride;

    // The lane table holds eight costs per entry: 1.3 MB for 20 jobs with
    // e up to 100 each. With larger experience sums the kernels gather.
    constexpr std::size_t kLaneTableLimit = std::size_t{4} << 20;
    std::vector<double> costLanes;
    if (entries * 8 * sizeof(double) <= kLaneTableLimit) {
        costLanes.resize(entries * 8, 0.0);
        std::int32_t lane[8];
        for (int l = 0; l < 8; ++l) lane[l] = experience(static_cast<Set>(l));
        for (int j = 0; j < n; ++j)
            for (std::int32_t e = 0; e + lane[7] <= table.totalExperience(); ++e)
                for (int l = 0; l < 8; ++l)
                    costLanes[(static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(e)) * 8 +
                              static_cast<std::size_t>(l)] =
                        costHigh[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(e + lane[l])];
    }
    PassUpTables t;
    t.costLanes = costLanes.empty() ? nullptr : costLanes.data();
    t.n = n;
    t.positiveCosts = table.positiveCosts();
    t.stride = stride;
    t.costHigh = costHigh;
    t.costExact = table.row(0);
    t.experienceLow = experience.low();
    t.experienceHigh = experience.high();

    constexpr std::uint32_t kBlocksBetweenReports = kProgressEvery / 8;
    const std::uint32_t blocks = static_cast<std::uint32_t>((all + 1) / 8);
    std::uint64_t exact = 0;
    for (std::uint32_t block = 0; block < blocks; block += kBlocksBetweenReports) {
        if (block > 0) progress.report(static_cast<std::int64_t>(block) * 8);
        exact += kernel(t, best, block, std::min(blocks, block + kBlocksBetweenReports));
    }
    return exact;
}

}  // namespace

EnumerationPassUp enumerationPassUp(const CostTable& table)
{
    const ExperienceSums experience(table);
    const EnumerationProgress none;
    const Progress progress(none, fastEnumerationWork(table.jobCount()));
    EnumerationPassUp r;
    r.best.resize(std::size_t{1} << table.jobCount());
    r.extendedSteps = passUp(table, experience, r.best.data(), progress);
    return r;
}

FastEnumerationResult enumerateBySets(const CostTable& table, const EnumerationProgress& progressHook,
                                    std::size_t sparseSetLimit)
{
    const int n = table.jobCount();
    const Set all = (Set{1} << n) - 1;
    const std::int64_t sets = std::int64_t{1} << n;
    const Progress progress(progressHook, fastEnumerationWork(n));
    const ExperienceSums experience(table);

    // Pass up: best[P], the lowest running sum over all orders of P.
    LargeBuffer<float> best(static_cast<std::size_t>(sets));
    passUp(table, experience, &best[0], progress);

    // Pass down: theta[P], the largest running sum after the set P from
    // which the remaining jobs can still end at the optimum. Only sets that
    // lie on some optimal order (best <= theta) pass their bound on: a set
    // off every optimal order can never be entered by the construction
    // below, and the largest bound of a set on an optimal order always
    // comes through a grown set that is on one too. The others keep -inf,
    // or a bound below their best, which rejects them all the same.
    //
    // So the pass only needs the sets reached from all jobs through sets on
    // an optimal order: usually a few dozen per level. It goes level by
    // level, each set handing its bound down to the sets one job smaller.
    // A bound is a maximum, the same in whatever order its candidates come
    // (a -0 and a +0 may trade places, which no comparison can tell apart).
    // Where ties put a large share of all sets on optimal orders, the dense
    // pass over every set takes over, with the same bounds.
    const BoundsDown bounds = sparseBoundsDown(table, experience, best, n, sparseSetLimit);
    std::optional<LargeBuffer<float>> theta;
    if (!bounds.complete) theta.emplace(denseBoundsDown(table, experience, best, n, progress));
    auto thetaOf = [&](Set set) {
        if (bounds.complete) {
            const auto it = bounds.theta.find(set);
            return it == bounds.theta.end() ? kMinusInfinity : it->second;
        }
        return (*theta)[set];
    };

    // The lexicographically first optimal order: in each slot the
    // lowest-index job that keeps the running sum within its bound.
    FastEnumerationResult result;
    Set placed = 0;
    float sum = 0.0f;
    for (int v = 0; v < n; ++v) {
        for (int j = 0; j < n; ++j) {
            const Set grown = placed | (Set{1} << j);
            if (grown == placed) continue;
            const float next = table.step(sum, experience(grown), j);
            if (next <= thetaOf(grown)) {
                result.order[v] = static_cast<std::int16_t>(j);
                placed = grown;
                sum = next;
                break;
            }
        }
    }
    // The value of that order, with the bits of its own evaluation. It is
    // the optimum of the pass up; anything else would be a fault of this
    // code, not of the instance.
    result.best = table.evaluateSequence(result.order);
    if (placed != all || !(result.best == best[all]))
        throw std::logic_error("enumerateBySets: the order does not reach the optimum");
    progress.report(fastEnumerationWork(n));
    return result;
}

}  // namespace learnsched
