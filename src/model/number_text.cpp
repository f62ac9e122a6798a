#include "model/number_text.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/errors.h"

namespace learnsched {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string numberText(long double x, NumberFormat format)
{
    if (x == 0) return "0";
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";

    // 18 significant digits of |x|, rounded to nearest with ties to even from
    // its exact binary value (the C library formats exactly).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(x));
    std::string digits;
    digits.reserve(18);
    digits += buf[0];
    const char* p = buf + 2;  // after "d."
    while (isDigit(*p)) digits += *p++;
    // buf holds d.ddd...e[+-]XX, so |x| ~ 0.d1d2...d18 * 10^X with X = XX + 1.
    int exponent = std::atoi(p + 1) + 1;

    // Round the digit string to 15 digits: only d16 decides.
    std::string d = digits.substr(0, 15);
    if (digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i < 0) {
            d.assign(1, '1');
            ++exponent;
        } else {
            ++d[i];
        }
    }
    while (d.size() > 1 && d.back() == '0') d.pop_back();

    const char sep = format.decimalSeparator;
    std::string out;
    if (x < 0) out += '-';
    if (exponent > 15 || exponent < -3) {
        out += d[0];
        if (d.size() > 1) {
            out += sep;
            out.append(d, 1);
        }
        out += 'E';
        out += std::to_string(exponent - 1);
    } else if (exponent <= 0) {
        out += '0';
        out += sep;
        out.append(static_cast<std::size_t>(-exponent), '0');
        out += d;
    } else {
        const auto whole = static_cast<std::size_t>(exponent);
        if (d.size() <= whole) {
            out += d;
            out.append(whole - d.size(), '0');
        } else {
            out.append(d, 0, whole);
            out += sep;
            out.append(d, whole);
        }
    }
    return out;
}

std::string integerText(std::int32_t i) { return std::to_string(i); }

std::int32_t parseInteger(std::string_view text)
{
    const auto fail = [&]() -> std::int32_t { throw ConversionError(ConversionKind::Integer, text); };
    std::size_t i = 0;
    const std::size_t len = text.size();
    while (i < len && text[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    bool hex = false;
    if (i < len && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < len && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        std::uint32_t pattern = 0;
        int significant = 0;
        const std::size_t first = i;
        for (; i < len && hexValue(text[i]) >= 0; ++i) {
            if (significant > 0 || hexValue(text[i]) != 0) ++significant;
            if (significant > 8) return fail();
            pattern = (pattern << 4) | static_cast<std::uint32_t>(hexValue(text[i]));
        }
        if (i == first || i != len) return fail();
        if (negative) pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    const std::size_t first = i;
    std::int64_t magnitude = 0;
    for (; i < len && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL) return fail();
    }
    if (i == first || i != len) return fail();
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL) return fail();
    return static_cast<std::int32_t>(value);
}

long double parseFloat(std::string_view text, NumberFormat format)
{
    const auto fail = [&]() -> long double { throw ConversionError(ConversionKind::Float, text); };
    const char sep = format.decimalSeparator;
    std::size_t i = 0;
    const std::size_t len = text.size();
    while (i < len && text[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    long double digits = 0;
    int scale = 0;
    bool any = false;
    const std::size_t mantissaStart = i;
    for (; i < len && isDigit(text[i]); ++i) {
        digits = digits * 10 + (text[i] - '0');
        any = true;
    }
    if (i < len && text[i] == sep) {
        any = true;
        for (++i; i < len && isDigit(text[i]); ++i) {
            digits = digits * 10 + (text[i] - '0');
            --scale;
        }
    }
    const std::size_t mantissaEnd = i;
    if (!any) return fail();

    if (i < len && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool expNegative = false;
        if (i < len && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        int exponent = 0;
        while (i < len && isDigit(text[i]) && exponent * 10 + (text[i] - '0') < 500) {
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        scale += expNegative ? -exponent : exponent;
    }
    while (i < len && text[i] == ' ') ++i;
    if (i != len) return fail();

    long double value = digits;
    // The power of ten overflows only for thousands of fraction digits
    // (a positive scale comes from an exponent below 500).
    const long double power = std::pow(10.0L, static_cast<long double>(scale < 0 ? -scale : scale));
    if (std::isinf(digits) || std::isinf(power)) {
        // More digits than an extended value holds as a whole number, or
        // more fraction digits than its power of ten reaches (a long
        // fraction such as 1.000...0 with thousands of zeros): the scaled
        // accumulation would be inf/inf, or 0, although the value is in
        // range. Such a text is read correctly rounded from its digits
        // instead, written without a decimal point so that no locale can
        // change the reading; only a value beyond the extended range fails.
        std::string exact;
        for (std::size_t k = mantissaStart; k < mantissaEnd; ++k)
            if (isDigit(text[k])) exact += text[k];
        exact += 'e';
        exact += std::to_string(scale);
        value = std::strtold(exact.c_str(), nullptr);
    } else if (scale > 0) {
        value *= power;
    } else if (scale < 0) {
        value /= power;
    }
    if (!std::isfinite(value)) return fail();
    return negative ? -value : value;
}

float singleForField(long double value, std::string_view text)
{
    const float f = static_cast<float>(value);
    if (std::isinf(f)) throw ConversionError(ConversionKind::Float, text);
    return f;
}

}  // namespace learnsched
