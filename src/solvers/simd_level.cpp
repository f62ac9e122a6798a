/*
 * Picks the instruction set level from two inputs, an environment cap and the processor's own
 * report, and keeps the result for the life of the process. A later change of the environment
 * variable therefore has no effect.
 */
#include "solvers/simd_level.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace learnsched {

bool simdLevelSupported(SimdLevel level)
{
#if defined(__x86_64__) && defined(__GNUC__)
    switch (level) {
    case SimdLevel::Portable:
        return true;
    case SimdLevel::Avx2:
        return __builtin_cpu_supports("avx2");
    case SimdLevel::Avx512:
        // All four extensions must be present, because the AVX-512 kernels are compiled for the
        // whole group.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    }
    return false;
#else
    return level == SimdLevel::Portable;
#endif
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

namespace {

SimdLevel chooseLevel()
{
    SimdLevel cap = SimdLevel::Avx512;
    if (const char* asked = std::getenv("LEARNSCHED_SIMD")) {
        if (std::strcmp(asked, "portable") == 0) cap = SimdLevel::Portable;
        if (std::strcmp(asked, "avx2") == 0) cap = SimdLevel::Avx2;
    }
    // Tried from the highest down, relying on the enum's ascending order: with the cap at Avx2,
    // Avx512 is skipped even where supported. An unrecognised setting leaves the cap at Avx512.
    for (SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2})
        if (level <= cap && simdLevelSupported(level)) return level;
    return SimdLevel::Portable;
}

}  // namespace

SimdLevel simdLevel()
{
    // A function-local static: chosen once, safely, whichever thread asks first.
    static const SimdLevel level = chooseLevel();
    return level;
}

}  // namespace learnsched
