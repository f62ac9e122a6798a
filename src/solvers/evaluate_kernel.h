// Eight or sixteen schedules evaluated at once through the cost table, in double
// precision behind the guard of pass_up_kernel.h: each slot's running sum
// is round_single(round_double(uh + b)) where that is provably the
// single-precision value the extended sum rounds to, and the extended step
// otherwise. Only for processors with AVX2 or AVX-512 (the portable code
// evaluates four at a time in extended precision).
//
// The kernels take plain tables and nothing else, because each is compiled
// for its own instruction set: nothing they define may be shared with code
// compiled for another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace learnsched {

struct EvaluationTables {
    int n = 0;
    std::int32_t totalExperience = 0;             // the table's last row
    std::size_t stride = 0;                       // entries per job in costHigh
    bool positiveCosts = false;                   // every costHigh entry in use >= 2^-100
    const double* costHigh = nullptr;             // [j * stride + E]: round_double(u(j, E))
    const long double* costExact = nullptr;       // [E * n + j]: u(j, E)
    const std::int32_t* experience = nullptr;     // e_j
    // Where every e_j is the same e, the experience sum at slot v is
    // (v + 1) * e for every sequence, and slotCosts[v * kSlotCostStride + j]
    // holds round_double(u(j, (v + 1) * e)) (0 beyond j = n - 1): the slot's
    // costs are looked up by job alone. Null otherwise.
    const double* slotCosts = nullptr;
    std::int32_t sameExperience = 0;              // that e, where slotCosts is given
};

// Doubles a row of slotCosts: three vectors of eight.
inline constexpr int kSlotCostStride = 24;

// Cmax of genes[k][0..n-1] for k = 0..8 * groups - 1 into cmax[k], for
// groups of 1 or 2 (eight or sixteen schedules). Each gene must be a job
// index in 0..n-1, and each genes[k] the start of a record's 24 bytes (the
// kernel may read them all). Lanes whose experience sum goes beyond the table (a
// sequence that repeats a job) are left to the caller: their bits are set
// in the returned mask.
std::uint32_t evaluateBlockAvx2(const EvaluationTables& t, const std::int8_t* const* genes, int groups, float* cmax);
std::uint32_t evaluateBlockAvx512(const EvaluationTables& t, const std::int8_t* const* genes, int groups,
                                  float* cmax);

}  // namespace learnsched
