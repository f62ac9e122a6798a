// Floating-point arithmetic under the system's conventions: intermediates in
// extended precision, stored values in single precision, and an invalid
// operation, a division by zero or an overflow raised as an error instead of
// passing silently as a special value. A quiet not-a-number that arrives as
// an operand passes through arithmetic silently; only the first comparison
// that meets it is an error.
#pragma once

#include <cmath>
#include <limits>

#include "model/errors.h"

namespace learnsched {

// Every result is fixed to the bit on the x87 extended format: a 64-bit
// significand in radix 2. A platform whose long double is anything else
// (double on some targets, a 113-bit quad on others) would round the
// intermediates differently, so it must not build at all.
static_assert(std::numeric_limits<long double>::radix == 2 && std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format: radix 2, 64-bit significand");

[[noreturn]] void raiseFloatError(FloatErrorKind kind);

// Store into single precision: one rounding, and an overflow error when a
// finite value is too large for single precision.
inline float storeSingle(long double x)
{
    const float f = static_cast<float>(x);
    if (std::isinf(f) && std::isfinite(x)) [[unlikely]]
        raiseFloatError(FloatErrorKind::Overflow);
    return f;
}

// The result r of an operation on the operands x and y: a not-a-number made
// from two numbers is an invalid operation, an infinity made from two finite
// numbers an overflow.
inline long double checkOperation(long double r, long double x, long double y)
{
    if (!std::isfinite(r)) [[unlikely]] {
        if (std::isnan(r) && !std::isnan(x) && !std::isnan(y))
            raiseFloatError(FloatErrorKind::InvalidOperation);
        if (std::isinf(r) && std::isfinite(x) && std::isfinite(y))
            raiseFloatError(FloatErrorKind::Overflow);
    }
    return r;
}

inline long double checkedMul(long double x, long double y) { return checkOperation(x * y, x, y); }
inline long double checkedAdd(long double x, long double y) { return checkOperation(x + y, x, y); }
inline long double checkedSub(long double x, long double y) { return checkOperation(x - y, x, y); }

// x / y: 0/0 is an invalid operation, any other number over zero a division
// by zero.
inline long double checkedDiv(long double x, long double y)
{
    if (y == 0 && !std::isnan(x)) [[unlikely]]
        raiseFloatError(x == 0 ? FloatErrorKind::InvalidOperation : FloatErrorKind::DivisionByZero);
    return checkOperation(x / y, x, y);
}

// Comparisons: one that involves a not-a-number is an invalid operation.
inline void checkComparable(long double x, long double y)
{
    if (std::isnan(x) || std::isnan(y)) [[unlikely]]
        raiseFloatError(FloatErrorKind::InvalidOperation);
}
inline bool lessThan(long double x, long double y) { checkComparable(x, y); return x < y; }
inline bool lessEqual(long double x, long double y) { checkComparable(x, y); return x <= y; }

}  // namespace learnsched
