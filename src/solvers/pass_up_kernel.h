// The enumeration's pass up, eight sets at a time, in double precision
// where a guard shows that the result is the one extended precision gives.
//
// Each step of the pass up is round_single(round_extended(u + b)), with u
// the extended cost of the job at the grown set's experience sum and b the
// single-precision best of the smaller set. The kernels compute
// t = round_double(uh + b) instead, with uh = round_double(u), and take
// round_single(t) when
//   (1) t is a normal number of at least 2^-120 in magnitude,
//   (2) |uh| <= 4 |t|, and
//   (3) t lies at least 8 units of its last place (in double) away from
//       every point halfway between two neighbouring singles.
// Why that suffices: the exact sum u + b differs from uh + b by |u - uh|,
// at most half a unit in the last place of uh, which by (2) is at most two
// units in the last place of t; t differs from uh + b by at most half a
// unit of its own; the extended sum differs from u + b by half a unit in
// the last place of an extended value of the size of t, 2^-11 of t's unit.
// So the extended sum and t lie within 2.6 units of t's last place of each
// other, and by (3) no halfway point lies between them: rounding to single
// is monotone and changes value only at halfway points, so both round to
// the same single. (1) keeps t far from the singles' subnormal range, where
// the halfway points lie closer together than (3) assumes. The nearest
// halfway point to t is the one in t's own binade: its position is the low
// 29 bits of t's significand against 2^28 (a power of two between binades
// is a single itself, not a halfway point). Where a guard fails the step is
// done again in extended precision, exactly as the plain pass does it.
//
// Where every cost is at least 2^-100 (the usual case: processing times
// are positive), every best is a sum of such costs, so t >= uh >= 2^-100
// and (1) and (2) hold for every step; the kernels then test (3) alone.
//
// Only for processors with AVX2 or AVX-512: elsewhere the plain pass, one
// set at a time in extended precision, is faster than eight sets in
// vectors the compiler has to split.
//
// The kernels take plain tables and nothing else, because each is compiled
// for its own instruction set: nothing they define may be shared with code
// compiled for another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace learnsched {

struct PassUpTables {
    int n = 0;                                    // at least 3
    bool positiveCosts = false;                   // every costHigh entry in use >= 2^-100
    std::size_t stride = 0;                       // entries per job in costHigh
    const double* costHigh = nullptr;             // [j * stride + E]: round_double(u(j, E))
    // [(j * stride + E) * 8 + l]: costHigh at E + the experience sum of the
    // jobs 0..2 in l, so that a block's eight costs are one load; null
    // where that table would be too large (the costs are then gathered).
    const double* costLanes = nullptr;
    const long double* costExact = nullptr;       // [E * n + j]: u(j, E)
    const std::int32_t* experienceLow = nullptr;  // [set & 1023]: experience sum of those jobs
    const std::int32_t* experienceHigh = nullptr; // [set >> 10]
};

// best[s] for every set s of blocks firstBlock .. endBlock - 1 (sets 8 * b
// to 8 * b + 7), from the best of their subsets, which must already be
// there: blocks in ascending order, best[0] given. Returns the number of
// steps that the guard sent to extended precision.
std::uint64_t passUpAvx2(const PassUpTables& t, float* best, std::uint32_t firstBlock,
                                std::uint32_t endBlock);
std::uint64_t passUpAvx512(const PassUpTables& t, float* best, std::uint32_t firstBlock,
                                  std::uint32_t endBlock);

}  // namespace learnsched
