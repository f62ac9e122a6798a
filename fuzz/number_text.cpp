// Fuzz target of numberText. The first byte of an input chooses the width of
// the value (single, double or extended) and the decimal separator (point or
// comma); the bytes after it give the value: the bit pattern of a float or a
// double, or for an extended value a 64-bit significand and a binary
// exponent (every finite extended value is reachable, no invalid encoding
// is).
//
// For a finite value the text has the general format's shape, at most 15
// significant digits, and reads back with parseFloat to a value within the
// 15-digit rounding of the original (half a unit in the 15th digit, plus the
// 18-digit rounding that comes first). A text whose exponent is 500 or more
// in size cannot be typed back: the parse refuses such an exponent, and it
// must do so with its conversion error. Not-a-numbers and infinities give
// "NAN", "INF" and "-INF".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/number_text.h"

namespace {

using learnsched::ConversionError;
using learnsched::ConversionKind;
using learnsched::fuzz::fail;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
T readBits(const std::uint8_t* data, std::size_t size)
{
    unsigned char bytes[sizeof(T)] = {};
    std::memcpy(bytes, data, size < sizeof(T) ? size : sizeof(T));
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

// The decimal exponent X with |x| in [10^(X-1), 10^X), from the exact
// 18-digit rounding the text starts from.
int decimalExponent(long double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(x));
    return std::atoi(std::strchr(buf, 'e') + 1) + 1;
}

void check(long double x, char separator, std::string_view input)
{
    const learnsched::NumberFormat format{separator};
    const std::string text = learnsched::numberText(x, format);
    const std::string what = " in \"" + text + "\" (separator '" + separator + "')";

    if (std::isnan(x)) {
        if (text != "NAN") fail("a not-a-number must show as NAN" + what, input);
        return;
    }
    if (std::isinf(x)) {
        if (text != (x > 0 ? "INF" : "-INF")) fail("an infinity must show as INF or -INF" + what, input);
        return;
    }
    if (x == 0) {
        if (text != "0") fail("a zero must show as 0" + what, input);
        return;
    }

    // Shape: [-] digits [separator digits] [E [-] digits].
    std::size_t i = 0;
    if ((text[0] == '-') != (x < 0)) fail("sign" + what, input);
    if (text[0] == '-') ++i;
    std::string digits;
    bool seenSeparator = false;
    std::size_t separatorAt = 0;
    for (; i < text.size() && text[i] != 'E'; ++i) {
        if (isDigit(text[i])) {
            digits += text[i];
        } else if (text[i] == separator && !seenSeparator && !digits.empty()) {
            seenSeparator = true;
            separatorAt = digits.size();
        } else {
            fail("unexpected character" + what, input);
        }
    }
    if (digits.empty() || (seenSeparator && separatorAt == digits.size())) fail("malformed digits" + what, input);
    const bool exponentForm = i < text.size();
    int printedExponent = 0;
    if (exponentForm) {
        std::string_view e(text);
        e.remove_prefix(i + 1);
        if (!e.empty() && e.front() == '-') e.remove_prefix(1);
        if (e.empty() || e.size() > 5 || (e.size() > 1 && e.front() == '0')) fail("malformed exponent" + what, input);
        for (char c : e)
            if (!isDigit(c)) fail("malformed exponent" + what, input);
        printedExponent = std::atoi(text.c_str() + i + 1);
        if (digits[0] == '0' || (seenSeparator && separatorAt != 1)) fail("mantissa of the exponent form" + what, input);
        // The exponent form serves exactly the values outside 1E-4 .. below 1E15.
        if (printedExponent < 15 && printedExponent > -5) fail("exponent form inside the fixed range" + what, input);
    }
    if (seenSeparator && digits.back() == '0') fail("trailing zero after the separator" + what, input);

    std::size_t first = digits.find_first_not_of('0');
    std::size_t last = digits.find_last_not_of('0');
    if (first == std::string::npos) fail("no significant digit" + what, input);
    if (last - first + 1 > 15) fail("more than 15 significant digits" + what, input);

    if (exponentForm && std::abs(printedExponent) >= 500) {
        // Too far out to type back: the parse refuses the exponent.
        try {
            (void)learnsched::parseFloat(text, format);
        } catch (const ConversionError& e) {
            learnsched::fuzz::checkConversionError(e, ConversionKind::Float, text);
            return;
        }
        fail("an exponent of 500 or more must be refused" + what, input);
    }

    long double back = 0;
    try {
        back = learnsched::parseFloat(text, format);
    } catch (const std::exception& e) {
        fail(std::string("does not read back: ") + e.what() + what, input);
    }
    const long double unit = std::pow(10.0L, static_cast<long double>(decimalExponent(x) - 15));
    const long double allowed = 0.5L * unit * (1.0L + 1e-3L) + std::fabs(x) * 1e-17L;
    if (!(std::fabs(back - x) <= allowed)) fail("reads back outside the 15-digit rounding" + what, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    const char separator = (data[0] / 3) % 2 ? ',' : '.';
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ++data;
    --size;
    long double x = 0;
    if (kind == 0) {
        x = readBits<float>(data, size);
    } else if (kind == 1) {
        x = readBits<double>(data, size);
    } else {
        const auto significand = readBits<std::uint64_t>(data, size);
        const auto exponentBits = size > 8 ? readBits<std::uint16_t>(data + 8, size - 8) : std::uint16_t{0};
        // Binary exponents from below the smallest subnormal to beyond the
        // largest finite value; the top bit is the sign.
        const int exponent = static_cast<int>(exponentBits & 0x7fff) - 16447;
        x = std::ldexp(static_cast<long double>(significand), exponent);
        if (exponentBits & 0x8000) x = -x;
    }
    check(x, separator, input);
    return 0;
}
