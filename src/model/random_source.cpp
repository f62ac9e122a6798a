#include "model/random_source.h"

#include <cmath>

namespace learnsched {

namespace {
std::uint32_t g_state = kRandomStartState;
}

std::int32_t rand15()
{
    g_state = g_state * 22695477u + 1u;
    return static_cast<std::int32_t>((g_state >> 16) & 0x7FFFu);
}

std::uint32_t randomState() { return g_state; }
void setRandomState(std::uint32_t state) { g_state = state; }

std::int32_t truncToInt(long double x)
{
    if (!(x > -2147483649.0L && x < 2147483648.0L)) return INT32_MIN;
    return static_cast<std::int32_t>(x);  // C++ conversion truncates toward zero
}

}  // namespace learnsched
