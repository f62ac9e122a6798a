// The vector kernels of one processor level, in one table: the initial
// walk's exchanges (walk_kernel.h), the evaluation of eight records
// (evaluate_kernel.h), the enumeration's pass up (pass_up_kernel.h) and the
// population sorter's tree (sort_kernel.h). Every level gives the same
// results, bit for bit.
//
// The table in use is chosen once per process, from what the processor
// reports, so that a program built for every x86-64 processor uses the
// wider registers where they exist. LEARNSCHED_SIMD=portable (or avx2) in
// the environment caps the choice, so that the portable code can be run and
// tested on any machine. Whatever runs a kernel takes its table as a
// parameter that defaults to the one in use; the tests and benchmarks pass
// the table of another level the processor supports.
//
// Each kernel is compiled in a translation unit of its own for its own
// instruction set (the *_kernel_<level>.cpp files) and called only through
// this table, after the processor has said it has that set.
#pragma once

#include <cstdint>

#include "solvers/evaluate_kernel.h"
#include "solvers/pass_up_kernel.h"
#include "solvers/sort_kernel.h"
#include "solvers/walk_kernel.h"

namespace learnsched {

enum class SimdLevel { Portable, Avx2, Avx512 };

struct Kernels {
    SimdLevel level = SimdLevel::Portable;
    // The exchanges of 64 records of the initial walk.
    void (*walk)(const WalkLanes& w, std::uint32_t state, std::int8_t* from, std::uint8_t* acceptLast) = nullptr;
    // Eight or sixteen records (one or two groups) through the cost table
    // in double precision behind the guard; null where evaluations of four
    // in extended precision are the faster (the portable level).
    std::uint32_t (*evaluateBlock)(const EvaluationTables& t, const std::int8_t* const* genes, int groups,
                                   float* cmax) = nullptr;
    // The pass up, eight sets at a time behind the same guard; null where
    // the plain pass, one set at a time in extended precision, is the
    // faster (the portable level).
    std::uint64_t (*passUp)(const PassUpTables& t, float* best, std::uint32_t firstBlock,
                            std::uint32_t endBlock) = nullptr;
    // The sorter's tree and exchanges.
    bool (*sort)(const SortTree& tree, SortPoll& poll) = nullptr;
};

// Whether this processor can run code of that level.
bool simdLevelSupported(SimdLevel level);
const char* simdLevelName(SimdLevel level);

// The table of a level the processor supports.
const Kernels& kernelsOf(SimdLevel level);

// The table in use: that of the highest level the processor supports,
// capped by LEARNSCHED_SIMD.
const Kernels& kernels();

}  // namespace learnsched
