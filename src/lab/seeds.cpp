#include "lab/seeds.h"

namespace learnsched::lab {

std::uint64_t splitMix64(std::uint64_t x)
{
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t fnv1a64(std::string_view text)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

std::uint32_t runSeed(std::uint64_t masterSeed, std::string_view runKey)
{
    // Two rounds so that neighbouring master seeds and neighbouring keys
    // land far apart; the high half is the better-mixed one.
    const std::uint64_t z = splitMix64(splitMix64(masterSeed) ^ fnv1a64(runKey));
    return static_cast<std::uint32_t>(z >> 32);
}

}  // namespace learnsched::lab
