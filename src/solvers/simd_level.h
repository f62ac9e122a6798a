// Which instruction sets the fast parts may use.
//
// Chosen once per process from what the processor reports, so that a
// program built for every x86-64 processor uses the wider registers where
// they exist. LEARNSCHED_SIMD=portable (or avx2) in the environment caps
// the choice, so that the portable code can be run and tested on any
// machine. Every level gives the same results, bit for bit.
#pragma once

namespace learnsched {

enum class SimdLevel { Portable, Avx2, Avx512 };

// The level in use: the highest the processor supports, capped by
// LEARNSCHED_SIMD.
SimdLevel simdLevel();

// Whether this processor can run code of that level.
bool simdLevelSupported(SimdLevel level);

const char* simdLevelName(SimdLevel level);

}  // namespace learnsched
