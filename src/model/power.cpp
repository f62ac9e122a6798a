/*
 * Raises x to y in extended precision but confines the result to what a double can span. pow
 * settles not-a-numbers, a zero base and a zero exponent first, then sends the computed powers
 * through limitToDouble. Errors go to the caller's reporter, and a value is still returned.
 */
#include "model/power.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace learnsched {

namespace {
void report(const PowReporter* to, const char* kind)
{
    if (to && *to) (*to)(std::string("pow: ") + kind + " error");
}

long double limitToDouble(long double r, const PowReporter* to)
{
    const long double mag = std::fabs(r);
    // An infinite r also lands here, so it is reported as an overflow too.
    if (mag > static_cast<long double>(DBL_MAX)) {
        report(to, "OVERFLOW");
        return std::copysign(std::numeric_limits<long double>::infinity(), r);
    }
    // Double subnormals pass unchanged; anything smaller becomes a zero that keeps its sign.
    if (mag != 0 && mag < static_cast<long double>(DBL_TRUE_MIN)) return std::copysign(0.0L, r);
    return r;
}
}  // namespace

long double pow(double x, double y, const PowReporter* to)
{
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<long double>::quiet_NaN();
    if (x == 0) {
        if (y > 0) return 0.0L;
        report(to, "DOMAIN");
        return y == 0 ? 1.0L : std::numeric_limits<long double>::infinity();
    }
    if (y == 0) return 1.0L;
    if (x > 0) return limitToDouble(std::pow(static_cast<long double>(x), static_cast<long double>(y)), to);
    if (std::trunc(y) != y) {
        report(to, "DOMAIN");
        return std::numeric_limits<long double>::quiet_NaN();
    }
    long double r = std::pow(-static_cast<long double>(x), static_cast<long double>(y));
    // fmod takes the sign of y, -1 for y = -3, hence the test against 0. For (-2)^3, 8 becomes -8.
    if (std::fmod(y, 2.0) != 0) r = -r;
    return limitToDouble(r, to);
}

}  // namespace learnsched
