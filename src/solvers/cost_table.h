// The cost of a job as a function of the experience sum alone.
//
// In every slot the evaluation adds u(j, E) = a_j - pow(E, L_j) * b_j,
// formed in extended precision, to the running sum and stores the result in
// single precision. u depends only on the job and the experience sum E, so
// a command can compute it once for every job and every E that can occur
// and then evaluate any order with one table look-up, one extended addition
// and one single-precision store per slot, bit for bit as evaluateOrder
// does.
//
// The table is only built where evaluateOrder could neither report, raise,
// nor meet a not-a-number: fastPathsApply() says when. Everywhere else the
// commands keep to the direct evaluation, so that the power function's
// reports and the floating-point errors stay exactly as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/problem_state.h"
#include "solvers/kernels.h"

namespace learnsched {

// The largest experience sum the table covers: n times the largest e_j of
// the first n jobs must not exceed it. Typed contributions stay below 100
// and drawn ones reach 100 at most, so real instances need at most 2000.
inline constexpr std::int32_t kCostTableMaxExperience = 65535;

// True when, for the first n jobs of the state,
//  - 1 <= n <= 20;
//  - every e_j >= 1, so every experience sum is a positive whole number
//    (and, with the cap below, exact in single precision): the power
//    function meets no zero or negative base and reports no domain error;
//  - n * max e_j <= kCostTableMaxExperience, which bounds every sum of n
//    contributions, repeated jobs included;
//  - a_j, b_j and L_j are finite and E^L_j stays below 2^1000 for every
//    such E, so the power function reports no overflow;
//  - n * max over j of (|a_j| + |b_j| * max_E E^L_j) <= FLT_MAX / 4, so no
//    product, difference, running sum or store can overflow or become a
//    not-a-number.
// Under these conditions the direct evaluation of any sequence of job
// indices in 0..n-1 reports nothing and raises nothing.
bool fastPathsApply(const ProblemState& s);
// Whether every e_j of the first n jobs is the same: then the experience
// sum at slot v is (v + 1) * e for every sequence, and the table also holds
// each slot's costs in a row of their own.
bool sameExperience(const ProblemState& s);
// Why fastPathsApply is false, naming the first job (from 1) and the value
// that stands in the way, in Polish; an empty text when it is true.
std::string fastPathObstacle(const ProblemState& s);

class CostTable {
public:
    // The table of the state's first n jobs, or nothing when fastPathsApply
    // is false. Calls the power function once for every experience sum
    // 1..e_0+...+e_n-1 and every distinct L_j among the jobs. What runs on
    // the table (evaluateEight, the enumeration's pass up) runs the kernels
    // given.
    static std::optional<CostTable> build(const ProblemState& s,
                                          const Kernels& kernels = learnsched::kernels());

    const Kernels& kernels() const { return *kernels_; }
    // Whether the table is the one build(s, kernels) gives: built from the
    // same first n jobs, to the bit, for the same kernels. A table is never
    // changed once built, so one built for an instance may serve every run
    // on it, many at once.
    bool builtFor(const ProblemState& s, const Kernels& kernels) const;

    int jobCount() const { return n_; }
    // n * max e_j: the largest experience sum any sequence of n indices in
    // 0..n-1 reaches.
    std::int32_t maxExperience() const { return maxExperience_; }
    // e_j summed over the first n jobs: the experience after a permutation.
    std::int32_t totalExperience() const { return totalExperience_; }
    std::int32_t experience(int job) const { return e_[job]; }

    // u(j, E) = a_j - pow(E, L_j) * b_j in extended precision, for
    // 1 <= E <= totalExperience(). Only a sequence that holds a job twice
    // (a child repaired over a segment wider than two) goes beyond; its
    // slots are computed directly, with the same operations.
    long double cost(std::int32_t experienceSum, int job) const
    {
        return u_[static_cast<std::size_t>(experienceSum) * static_cast<std::size_t>(n_) +
                  static_cast<std::size_t>(job)];
    }
    // u(j, E) rounded to double, at j * (totalExperience() + 1) + E.
    const double* highCosts() const { return high_.data(); }
    // Whether every u(j, E) of the table is at least 2^-100.
    bool positiveCosts() const { return positiveCosts_; }
    // The row of all jobs for one experience sum.
    const long double* row(std::int32_t experienceSum) const
    {
        return u_.data() + static_cast<std::size_t>(experienceSum) * static_cast<std::size_t>(n_);
    }

    // One slot: the running sum after job j finishes at experience E, from
    // the running sum before it. A monotone non-decreasing function of sum,
    // since both roundings are.
    float step(float sum, std::int32_t experienceSum, int job) const
    {
        return static_cast<float>(cost(experienceSum, job) + static_cast<long double>(sum));
    }

    // Cmax of slots 0..n-1 of seq, bit-identical to evaluateOrder. Every
    // index read must lie in 0..n-1 (every writer of a sequence keeps to
    // that); repeated indices are fine.
    template <typename Index>
    float evaluate(const Index* seq) const
    {
        std::int32_t experienceSum = 0;
        float sum = 0.0f;
        for (int v = 0; v < n_; ++v) {
            const int j = seq[v];
            experienceSum += e_[j];
            const long double u = experienceSum <= totalExperience_ ? row(experienceSum)[j]
                                                                     : costBeyondTable(experienceSum, j);
            sum = static_cast<float>(u + static_cast<long double>(sum));
        }
        return sum;
    }
    // Cmax of four gene sequences at once, each bit for bit as evaluate:
    // the four chains of additions are independent, so the processor
    // overlaps them instead of waiting on each rounding in turn.
    void evaluateFour(const std::int8_t* const seq[4], float result[4]) const
    {
        std::int32_t experienceSum[4] = {0, 0, 0, 0};
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int v = 0; v < n_; ++v) {
            for (int k = 0; k < 4; ++k) {
                const int j = seq[k][v];
                experienceSum[k] += e_[j];
                const long double u = experienceSum[k] <= totalExperience_ ? row(experienceSum[k])[j]
                                                                           : costBeyondTable(experienceSum[k], j);
                sum[k] = static_cast<float>(u + static_cast<long double>(sum[k]));
            }
        }
        for (int k = 0; k < 4; ++k) result[k] = sum[k];
    }
    // Cmax of eight or sixteen records at once, each bit for bit as
    // evaluate: by the kernel in double precision behind a guard
    // (evaluate_kernel.h) where the table's kernels have one, otherwise by
    // evaluateFour.
    void evaluateEight(const Individual* const records[8], float result[8]) const { evaluateBlock(records, 1, result); }
    void evaluateSixteen(const Individual* const records[16], float result[16]) const
    {
        evaluateBlock(records, 2, result);
    }
    float evaluateSequence(const JobSequence& seq) const { return evaluate(seq.data()); }
    float evaluateIndividual(const Individual& individual) const { return evaluate(individual.genes.data()); }
    float evaluateHeuristicOrder(const HeuristicOrder& seq) const { return evaluate(seq.data()); }

private:
    CostTable() = default;
    void evaluateBlock(const Individual* const* records, int groups, float* result) const;
    static long double directCost(const ProblemState& s, std::int32_t experienceSum, int job);
    static long double powerOf(const ProblemState& s, std::int32_t experienceSum, int job);
    static long double costFromPower(const ProblemState& s, long double power, int job);
    [[gnu::cold, gnu::noinline]] long double costBeyondTable(std::int32_t experienceSum, int job) const;

    int n_ = 0;
    std::int32_t maxExperience_ = 0;
    std::int32_t totalExperience_ = 0;
    std::int32_t e_[kMaxJobs] = {};
    ProblemState jobs_;           // the instance the table was built from
    std::vector<long double> u_;  // row E holds u(0..n-1, E); row 0 is unused
    std::vector<double> high_;    // [j * (totalExperience + 1) + E]: u(j, E) rounded to double
    // Where every e_j is the same e: [v * kSlotCostStride + j], u(j, (v + 1) e)
    // rounded to double, for the slots v of a sequence (EvaluationTables).
    std::vector<double> slotCosts_;
    bool positiveCosts_ = false;  // every u(j, E) >= 2^-100
    const Kernels* kernels_ = nullptr;
};

}  // namespace learnsched
