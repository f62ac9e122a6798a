// The complete enumeration's answer without visiting the n! orders.
//
// The enumeration returns the lowest Cmax over all orders of the first n
// jobs and the first order, in lexicographic order, that reaches it: it
// starts at the identity and keeps only strictly lower values. Two facts
// give that answer by a dynamic program over sets of jobs:
//
//  1. In a slot, the new running sum is round_single(round_extended(u + S)),
//     a monotone non-decreasing function of the old sum S.
//  2. Which function that is depends only on the job and on the set of jobs
//     placed up to and including it (their e's make E), not on their order.
//
// So best(P), the lowest running sum over all orders of the set P, is
// min over j in P of step_j(best(P without j)), and the optimum is
// best(all jobs). For the first order reaching it, theta(P) is the largest
// running sum from which the jobs outside P can still end at the optimum;
// the order is then built slot by slot, taking the lowest-index job whose
// new running sum stays within theta of the grown set.
//
// Time O(2^n * n) table steps up (where the table's kernels have a pass up,
// eight sets at a time, in double precision where a guard proves the
// single-precision result the same: see pass_up_kernel.h); down, only the few sets on an optimal
// order (every set where ties make them many). Memory one single-precision
// value per set (4 MiB for n = 20; twice that when every set is visited on
// the way down) plus the cost table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/problem_state.h"
#include "solvers/cost_table.h"

namespace learnsched {

// Called with the work done so far and the whole work, both counted in
// sets of jobs visited (2 * 2^n in all: one pass up, one pass down), every
// 2^12 sets and once at the end. Returning false cancels: enumerateBySets
// then throws CommandCancelled. May be empty.
using EnumerationProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

struct FastEnumerationResult {
    float best = 0.0f;  // the lowest Cmax, bit for bit as the enumeration finds it
    JobSequence order{};   // the first order reaching it in slots 0..n-1; slots n..19 are 0
};

// When the enumeration may take this path instead of visiting every order:
// exactly where the cost table applies (fastPathsApply).
inline bool fastEnumerationApplies(const ProblemState& s) { return fastPathsApply(s); }

// The pass down visits only the sets reached through sets on an optimal
// order, unless there are more than this many (ties can put most sets on
// optimal orders); then it visits every set. Both give the same bounds.
inline constexpr std::size_t kSparseSetLimit = std::size_t{1} << 12;

// The enumeration's result for the table's instance, its pass up by the
// table's kernels. Allocates at most 2 * 2^n floats (std::bad_alloc when
// that fails). Throws CommandCancelled when progress returns false. Another
// sparseSetLimit (0: always every set) lets the two passes down be
// compared.
FastEnumerationResult enumerateBySets(const CostTable& table, const EnumerationProgress& progress = {},
                                    std::size_t sparseSetLimit = kSparseSetLimit);

// The pass up alone, for the tests and benchmarks: the lowest running sum
// of every set of jobs, and how many steps the kernel's guard sent back to
// extended precision.
struct EnumerationPassUp {
    std::vector<float> best;
    std::uint64_t extendedSteps = 0;
};
EnumerationPassUp enumerationPassUp(const CostTable& table);

// Work units enumerateBySets reports as its total for n jobs.
inline std::int64_t fastEnumerationWork(int n) { return std::int64_t{2} << n; }

}  // namespace learnsched
