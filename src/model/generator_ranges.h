// The instance generator's ranges: the ones in force at start and the four
// presets of the menu "Opcje" > "Parametry". The window's menu and the
// lab's drawn instances both take them from here.
#pragma once

#include <cstdint>

namespace learnsched {

// A drawn job has a in [0, aMax), b in [0, bMax), e in 1..eMax and L in
// [0, LMax). The defaults are the ranges in force at start: aMax is 1000
// there although the first preset, which carries the check mark at start,
// says 500.
struct GeneratorRanges {
    std::int32_t aMax = 1000;
    float bMax = 0.1f;
    std::int32_t eMax = 10;
    float LMax = 2.0f;
};

// The presets 1..4, in the menu's order.
inline constexpr int kPresetCount = 4;
inline constexpr GeneratorRanges kPresetRanges[kPresetCount] = {
    {500, 0.1f, 10, 2.0f},    // a(0,500),  b(0,0.1),   e<1,10>,  L(0,2)
    {500, 0.05f, 100, 1.0f},  // a(0,500),  b(0,0.05),  e<1,100>, L(0,1)
    {1000, 0.001f, 4, 4.0f},  // a(0,1000), b(0,0.001), e<1,4>,   L(0,4)
    {10, 0.1f, 10, 0.1f},     // a(0,10),   b(0,0.1),   e<1,10>,  L(0,0.1)
};

// The ranges of preset 1..4; any other number gives the ranges in force at
// start.
constexpr GeneratorRanges rangesOfPreset(int preset)
{
    return preset >= 1 && preset <= kPresetCount ? kPresetRanges[preset - 1] : GeneratorRanges{};
}

}  // namespace learnsched
