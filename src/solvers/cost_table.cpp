/*
 * Tabulates the cost a - b * E^L of each job at each experience sum E up to the jobs' total, so
 * that evaluating an order needs look-ups instead of power calls. fastPathObstacle bounds the
 * magnitudes first, and build makes a table only when it finds no obstacle. The extended-precision
 * costs are then copied, rounded to double, into a layout by job and, where the jobs share one e,
 * into a layout by slot. evaluateBlock hands these tables to a kernel and evaluates again the
 * records the kernel leaves over. Sums past the table go through the same arithmetic on the
 * table's own copy of the jobs.
 */
#include "solvers/cost_table.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>

#include "model/instance_file.h"
#include "model/power.h"

namespace learnsched {

namespace {

// n * max e_j over the first n jobs, or -1 when some e_j < 1.
std::int64_t largestExperienceSum(const ProblemState& s)
{
    std::int64_t largest = 0;
    for (int j = 0; j < s.n; ++j) {
        if (s.e[j] < 1) return -1;
        if (s.e[j] > largest) largest = s.e[j];
    }
    // The product is taken in 64 bits: an e near 2^31 times 20 jobs would overflow 32.
    return largest * s.n;
}

}  // namespace

// Returns the first obstacle as a message with a 1-based job number, or an empty string. The order
// of the checks matters: n is tested before it bounds loops over 20-slot arrays, and e >= 1 before
// the power bound, which assumes E >= 1.
std::string fastPathObstacle(const ProblemState& s)
{
    if (s.n < 1 || s.n > kMaxJobs) return "n = " + std::to_string(s.n) + " (dozwolone od 1 do 20)";
    auto job = [](int j) { return "zadanie " + std::to_string(j + 1) + ": "; };
    for (int j = 0; j < s.n; ++j)
        if (s.e[j] < 1) return job(j) + "e = " + std::to_string(s.e[j]) + " (mniej niż 1)";
    const std::int64_t maxExperience = largestExperienceSum(s);
    if (maxExperience > kCostTableMaxExperience) {
        int j = 0;
        for (int k = 1; k < s.n; ++k)
            if (s.e[k] > s.e[j]) j = k;
        return job(j) + "e = " + std::to_string(s.e[j]) + " (n × e przekracza " +
               std::to_string(kCostTableMaxExperience) + ")";
    }

    // |u(j, E)| <= |a_j| + |b_j| * E^L_j <= |a_j| + |b_j| * max(1, maxE^L_j)
    // for 1 <= E <= maxE. Every comparison is written so that a
    // not-a-number fails it.
    const long double largestBase = static_cast<long double>(maxExperience);
    long double largestCost = 0;
    int largestJob = 0;
    for (int j = 0; j < s.n; ++j) {
        const long double a = s.a[j], b = s.b[j], L = s.L[j];
        if (!std::isfinite(a)) return job(j) + "a nie jest skończoną liczbą";
        if (!std::isfinite(b)) return job(j) + "b nie jest skończoną liczbą";
        if (!std::isfinite(L)) return job(j) + "L nie jest skończoną liczbą";
        // For L <= 0 the power is largest at E = 1, hence 1; for L > 0 it is largest at the top
        // sum, so n = 10, e = 3, L = 2 gives 30^2 = 900.
        const long double power = L > 0 ? std::pow(largestBase, L) : 1.0L;
        // 2^1000 lies below the double range's end, so pow has no overflow to report while the
        // table is filled.
        if (!(power <= 0x1p1000L)) return job(j) + "L = " + shortestText(s.L[j]) + " (E^L poza zakresem)";
        const long double bound = std::fabs(a) + std::fabs(b) * power;
        if (!(bound <= static_cast<long double>(FLT_MAX)))
            return job(j) + "a = " + shortestText(s.a[j]) + ", b = " + shortestText(s.b[j]) +
                   " (|a| + |b|·E^L poza zakresem pojedynczej precyzji)";
        if (bound > largestCost) {
            largestCost = bound;
            largestJob = j;
        }
    }
    // n times the largest bound covers the sum of n costs in whatever order, partial sums
    // included.
    if (!(largestCost * s.n <= static_cast<long double>(FLT_MAX) / 4))
        return job(largestJob) + "a = " + shortestText(s.a[largestJob]) + ", b = " + shortestText(s.b[largestJob]) +
               " (suma czasów mogłaby przekroczyć zakres pojedynczej precyzji)";
    return {};
}

bool fastPathsApply(const ProblemState& s) { return fastPathObstacle(s).empty(); }

bool sameExperience(const ProblemState& s)
{
    for (int j = 1; j < s.n; ++j)
        if (s.e[j] != s.e[0]) return false;
    return true;
}

// Compares bits, not values: 0.0 and -0.0 count as different, and slots from n on are ignored. The
// kernels must be the same object, not merely equal ones.
bool CostTable::builtFor(const ProblemState& s, const Kernels& kernels) const
{
    if (&kernels != kernels_ || s.n != n_) return false;
    for (int j = 0; j < n_; ++j)
        if (s.e[j] != e_[j] || std::bit_cast<std::uint32_t>(s.a[j]) != std::bit_cast<std::uint32_t>(jobs_.a[j]) ||
            std::bit_cast<std::uint32_t>(s.b[j]) != std::bit_cast<std::uint32_t>(jobs_.b[j]) ||
            std::bit_cast<std::uint32_t>(s.L[j]) != std::bit_cast<std::uint32_t>(jobs_.L[j]))
            return false;
    return true;
}

long double CostTable::powerOf(const ProblemState& s, std::int32_t experienceSum, int job)
{
    // E and L_j widened exactly to double, the power at extended precision.
    const float experience = static_cast<float>(experienceSum);
    // (Where the table is built no report can arise.)
    return pow(static_cast<double>(experience), static_cast<double>(s.L[job]), nullptr);
}

// Kept apart from the power so that build can share one power among jobs while a and b still enter
// per job.
long double CostTable::costFromPower(const ProblemState& s, long double power, int job)
{
    const long double product = power * static_cast<long double>(s.b[job]);
    return static_cast<long double>(s.a[job]) - product;
}

long double CostTable::directCost(const ProblemState& s, std::int32_t experienceSum, int job)
{
    // The same operations, in the same order and at the same precision, as
    // one slot of evaluateOrder: the power, times b_j, then a_j minus that.
    return costFromPower(s, powerOf(s, experienceSum, job), job);
}

long double CostTable::costBeyondTable(std::int32_t experienceSum, int job) const
{
    return directCost(jobs_, experienceSum, job);
}

// groups is at most 2, since genes has 16 places; records and result must hold 8 * groups entries.
void CostTable::evaluateBlock(const Individual* const* records, int groups, float* result) const
{
    const std::int8_t* genes[16];
    for (int k = 0; k < 8 * groups; ++k) genes[k] = records[k]->genes.data();
    if (!kernels_->evaluateBlock) {
        for (int k = 0; k < 8 * groups; k += 4) evaluateFour(genes + k, result + k);
        return;
    }
    EvaluationTables t;
    t.n = n_;
    t.totalExperience = totalExperience_;
    t.stride = static_cast<std::size_t>(totalExperience_) + 1;
    t.positiveCosts = positiveCosts_;
    t.costHigh = highCosts();
    t.costExact = u_.data();
    t.experience = e_;
    if (!slotCosts_.empty()) {
        t.slotCosts = slotCosts_.data();
        t.sameExperience = e_[0];
    }
    // Bit k set in the mask means the kernel did not settle record k, whose result is then
    // computed singly.
    const std::uint32_t left = kernels_->evaluateBlock(t, genes, groups, result);
    for (int k = 0; k < 8 * groups; ++k)
        if (left & (1u << k)) result[k] = evaluate(genes[k]);
}

std::optional<CostTable> CostTable::build(const ProblemState& s, const Kernels& kernels)
{
    if (!fastPathsApply(s)) return std::nullopt;
    CostTable t;
    t.n_ = s.n;
    // This bounds n picks of jobs even with repeats, while the table ends at the plain total: e =
    // 1, 2, 3 gives 9 against 6.
    t.maxExperience_ = static_cast<std::int32_t>(largestExperienceSum(s));
    for (int j = 0; j < s.n; ++j) {
        t.e_[j] = s.e[j];
        t.totalExperience_ += s.e[j];
    }
    t.jobs_ = s;
    t.u_.assign(static_cast<std::size_t>(t.totalExperience_ + 1) * static_cast<std::size_t>(t.n_), 0.0L);
    // Jobs that share their L_j (to the bit) share the power: it is taken
    // once per distinct L_j and experience sum, and reused as it is.
    int sameL[kMaxJobs];
    // sameL[j] is the first job with j's L. It never exceeds j, so its power is already set when
    // the row reaches j.
    for (int j = 0; j < t.n_; ++j) {
        sameL[j] = j;
        for (int k = 0; k < j; ++k)
            if (std::bit_cast<std::uint32_t>(s.L[k]) == std::bit_cast<std::uint32_t>(s.L[j])) {
                sameL[j] = k;
                break;
            }
    }
    long double power[kMaxJobs];
    for (std::int32_t E = 1; E <= t.totalExperience_; ++E) {
        // Rows run by E here but by job in high_: with n = 10 and each e = 1, job 2 at E = 5 is
        // entry 52 of u_ and entry 27 of high_. Row 0 stays unused.
        long double* row = t.u_.data() + static_cast<std::size_t>(E) * static_cast<std::size_t>(t.n_);
        for (int j = 0; j < t.n_; ++j) {
            power[j] = sameL[j] == j ? powerOf(s, E, j) : power[sameL[j]];
            row[j] = costFromPower(s, power[j], j);
        }
    }
    const std::size_t stride = static_cast<std::size_t>(t.totalExperience_) + 1;
    t.high_.assign(stride * static_cast<std::size_t>(t.n_), 0.0);
    t.positiveCosts_ = true;
    for (int j = 0; j < t.n_; ++j)
        for (std::int32_t E = 1; E <= t.totalExperience_; ++E) {
            const double uh = static_cast<double>(t.cost(E, j));
            t.high_[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(E)] = uh;
            // One cost that is negative, zero or below 2^-100 clears the flag for the whole table.
            if (!(uh >= 0x1p-100)) t.positiveCosts_ = false;
        }
    // With one common e, the sum at slot v is (v + 1) * e whatever the order, so slot and job
    // alone fix the cost: e = 2 at slot 3 reads E = 8.
    if (sameExperience(s)) {
        t.slotCosts_.assign(static_cast<std::size_t>(t.n_) * kSlotCostStride, 0.0);
        for (int v = 0; v < t.n_; ++v)
            for (int j = 0; j < t.n_; ++j)
                t.slotCosts_[static_cast<std::size_t>(v) * kSlotCostStride + static_cast<std::size_t>(j)] =
                    t.high_[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>((v + 1) * t.e_[0])];
    }
    // Only the address is kept, so the kernels must outlive the table.
    t.kernels_ = &kernels;
    return t;
}

}  // namespace learnsched
