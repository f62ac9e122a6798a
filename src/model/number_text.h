// The texts of numbers and job sequences that every result field shows, and
// the parses of what the user types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace learnsched {

// How numbers are written: the decimal separator of the user's locale,
// which the window reads at start and again when the settings change; the
// point where none is said (the driver, files, the tests).
struct NumberFormat {
    char decimalSeparator = '.';
};

// General format with 15 significant digits: "0" for either zero, "INF",
// "-INF", "NAN"; fixed notation from 1E-4 up to below 1E15, otherwise
// d.dddE[-]x. Single values are widened exactly, so 0.1f shows as
// 0.100000001490116.
std::string numberText(long double x, NumberFormat format = {});

std::string integerText(std::int32_t i);

// Leading blanks, one sign, then decimal digits in the signed 32-bit range or
// a hexadecimal number ($, x, X, 0x, 0X and at most 8 significant digits,
// read as a 32-bit pattern). Nothing may follow. Throws ConversionError.
std::int32_t parseInteger(std::string_view text);

// Leading blanks, one sign, digits with the format's separator, an optional
// exponent (E/e, sign, digits while the exponent stays below 500), trailing
// blanks. Throws ConversionError, also for a result beyond the extended range.
long double parseFloat(std::string_view text, NumberFormat format = {});

// The value of an a field stored in single precision. A value too large for
// single precision is refused with the floating conversion error of the text
// it came from, like a text that is not a number.
float singleForField(long double value, std::string_view text);

// start, then "  " and the number text of each of the first n indices (whole
// numbers, which no separator enters).
template <typename Index>
std::string sequenceText(std::string_view start, const Index* seq, int n)
{
    std::string s(start);
    for (int v = 0; v < n; ++v) {
        s += "  ";
        s += numberText(static_cast<long double>(seq[v]));
    }
    return s;
}

}  // namespace learnsched
