// Per-run random states. Each run's 32-bit state follows from the master seed
// and the run's key alone, so it is the same whatever the number of jobs, the
// order of execution or the shard that runs it.
#pragma once

#include <cstdint>
#include <string_view>

namespace learnsched::lab {

// One step of SplitMix64: the finaliser applied to state + golden gamma.
std::uint64_t splitMix64(std::uint64_t x);
// 64-bit FNV-1a of a text.
std::uint64_t fnv1a64(std::string_view text);
// The random state of the run with this key under this master seed.
std::uint32_t runSeed(std::uint64_t masterSeed, std::string_view runKey);

}  // namespace learnsched::lab
