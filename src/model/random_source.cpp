#include "model/random_source.h"

#include <cmath>

namespace learnsched {

std::int32_t truncToInt(long double x)
{
    if (!(x > -2147483649.0L && x < 2147483648.0L)) return INT32_MIN;
    return static_cast<std::int32_t>(x);  // C++ conversion truncates toward zero
}

}  // namespace learnsched
