/*
 * Picks, once per process, the widest set of kernel functions the CPU supports, which
 * LEARNSCHED_SIMD can lower but never raise beyond that support.
 */
#include "solvers/kernels.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace learnsched {

namespace {

// Rows must stand in the enum's numeric order, since kernelsOf indexes by it. The portable row has
// two null entries, so test those pointers before calling.
constexpr Kernels kTables[3] = {
    {SimdLevel::Portable, walkBlockPortable, nullptr, nullptr, sortTreePortable},
    {SimdLevel::Avx2, walkBlockAvx2, evaluateBlockAvx2, passUpAvx2, sortTreePortable},
    {SimdLevel::Avx512, walkBlockAvx512, evaluateBlockAvx512, passUpAvx512, sortTreeAvx512},
};

SimdLevel chooseLevel()
{
    SimdLevel cap = SimdLevel::Avx512;
    // An unset or unrecognised value leaves the cap at Avx512. "avx2" yields Avx2 even on an
    // AVX-512 machine, and Portable where AVX2 is absent.
    if (const char* asked = std::getenv("LEARNSCHED_SIMD")) {
        if (std::strcmp(asked, "portable") == 0) cap = SimdLevel::Portable;
        if (std::strcmp(asked, "avx2") == 0) cap = SimdLevel::Avx2;
    }
    for (SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2})
        if (level <= cap && simdLevelSupported(level)) return level;
    return SimdLevel::Portable;
}

}  // namespace

bool simdLevelSupported(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Portable:
        return true;
    case SimdLevel::Avx2:
        return __builtin_cpu_supports("avx2");
    case SimdLevel::Avx512:
        // All four extensions are required; a CPU with only avx512f and avx2 ends up at Avx2.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    }
    return false;
}

const char* simdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Portable:
        return "portable";
    case SimdLevel::Avx2:
        return "avx2";
    case SimdLevel::Avx512:
        return "avx512";
    }
    return "portable";
}

// Does not check the CPU; ask simdLevelSupported before running the kernels of an explicitly
// chosen level.
const Kernels& kernelsOf(SimdLevel level) { return kTables[static_cast<int>(level)]; }

const Kernels& kernels()
{
    // A function-local static: chosen once, safely, whichever thread asks first.
    static const Kernels& chosen = kernelsOf(chooseLevel());
    return chosen;
}

}  // namespace learnsched
