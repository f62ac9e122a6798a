#include "model/random_source.h"

#include <cmath>

namespace learnsched {

RandomStream& processRandom()
{
    static RandomStream stream(kRandomStartState);
    return stream;
}

std::int32_t rand15() { return processRandom().next15(); }
std::uint32_t randomState() { return processRandom().state(); }
void setRandomState(std::uint32_t state) { processRandom().setState(state); }

std::int32_t truncToInt(long double x)
{
    if (!(x > -2147483649.0L && x < 2147483648.0L)) return INT32_MIN;
    return static_cast<std::int32_t>(x);  // C++ conversion truncates toward zero
}

}  // namespace learnsched
