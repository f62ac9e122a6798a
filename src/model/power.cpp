#include "model/power.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace learnsched {

namespace {
// One reporter per thread: a command installs its own on the thread it
// runs on, so runs on several threads at once never see each other's.
PowReporter& reporter()
{
    static thread_local PowReporter r;
    return r;
}

void report(const char* kind)
{
    auto& r = reporter();
    if (r) r(std::string("pow: ") + kind + " error");
}

long double limitToDouble(long double r)
{
    const long double mag = std::fabs(r);
    if (mag > static_cast<long double>(DBL_MAX)) {
        report("OVERFLOW");
        return std::copysign(std::numeric_limits<long double>::infinity(), r);
    }
    if (mag != 0 && mag < static_cast<long double>(DBL_TRUE_MIN)) return std::copysign(0.0L, r);
    return r;
}
}  // namespace

void setPowReporter(PowReporter r) { reporter() = std::move(r); }
const PowReporter& powReporter() { return reporter(); }

long double pow(double x, double y)
{
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<long double>::quiet_NaN();
    if (x == 0) {
        if (y > 0) return 0.0L;
        report("DOMAIN");
        return y == 0 ? 1.0L : std::numeric_limits<long double>::infinity();
    }
    if (y == 0) return 1.0L;
    if (x > 0) return limitToDouble(std::pow(static_cast<long double>(x), static_cast<long double>(y)));
    if (std::trunc(y) != y) {
        report("DOMAIN");
        return std::numeric_limits<long double>::quiet_NaN();
    }
    long double r = std::pow(-static_cast<long double>(x), static_cast<long double>(y));
    if (std::fmod(y, 2.0) != 0) r = -r;
    return limitToDouble(r);
}

}  // namespace learnsched
