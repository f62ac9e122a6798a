// Fuzz target of parseFloat, run on every input twice: with the point and
// with the comma as the locale's decimal separator. For any text the parse
// either returns a finite value or raises the floating conversion error
// carrying the text as typed, never anything else. A text is refused only
// when the grammar refuses it or when its value lies beyond the extended
// range, and an accepted value agrees with the correctly rounded reading of
// the same digits (strtold) far inside the 15 digits that a field shows.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/number_text.h"

namespace {

using learnsched::ConversionError;
using learnsched::ConversionKind;
using learnsched::fuzz::fail;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view digitsAt(std::string_view t, std::size_t& i)
{
    const std::size_t first = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return t.substr(first, i - first);
}

// The grammar: blanks, sign, digits, separator and digits (at least one
// digit or the separator), then E/e, a sign and digits whose value (leading
// zeros aside) stays below 500, then blanks. The result is the same number
// in the C library's notation, or nothing for a refused text.
std::optional<std::string> referenceNotation(std::string_view t, char separator)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    std::string out;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) out += t[i++];
    const std::string_view whole = digitsAt(t, i);
    std::string_view fraction;
    bool hasSeparator = false;
    if (i < t.size() && t[i] == separator) {
        hasSeparator = true;
        ++i;
        fraction = digitsAt(t, i);
    }
    if (whole.empty() && !hasSeparator) return std::nullopt;
    out += "0";
    out += whole;
    out += ".";
    out += fraction;
    out += "0e";
    std::string_view exponent;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) out += t[i++];
        exponent = digitsAt(t, i);
        while (!exponent.empty() && exponent.front() == '0') exponent.remove_prefix(1);
        if (exponent.size() > 3 || (exponent.size() == 3 && exponent >= "500")) return std::nullopt;
    }
    // No exponent, "e", "e-" and "e000" all read as exponent 0.
    out += exponent.empty() ? std::string_view("0") : exponent;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i != t.size()) return std::nullopt;
    return out;
}

void check(std::string_view text, char separator)
{
    const learnsched::NumberFormat format{separator};
    const std::optional<std::string> notation = referenceNotation(text, separator);
    // Correctly rounded; beyond the range it gives an infinity.
    const long double reference = notation ? std::strtold(notation->c_str(), nullptr) : 0.0L;
    const long double top = LDBL_MAX * (1.0L - 1e-12L);  // where the two roundings may part
    const std::string where = std::string(" (separator '") + separator + "')";

    long double value = 0;
    try {
        value = learnsched::parseFloat(text, format);
    } catch (const ConversionError& e) {
        learnsched::fuzz::checkConversionError(e, ConversionKind::Float, text);
        if (notation && std::fabs(reference) < top)
            fail("refused a text whose value lies inside the extended range" + where, text);
        return;
    }
    if (!notation) fail("accepted a text the grammar refuses" + where, text);
    if (!std::isfinite(value)) fail("returned a value that is not finite" + where, text);
    if (std::fabs(reference) >= LDBL_MAX && std::fabs(value) < top)
        fail("accepted a value beyond the extended range" + where, text);
    if (std::signbit(value) != std::signbit(reference)) fail("read the sign wrongly" + where, text);
    // Far below the normal range the scaling may flush to 0; both are tiny.
    const long double tiny = 1e-4900L;
    const bool agree = std::fabs(reference) < tiny ? std::fabs(value) < 1e-4890L
                                                   : std::fabs(value - reference) <= 1e-12L * std::fabs(reference);
    if (!agree) fail("read a value far from the digits" + where, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, '.');
    check(text, ',');
    return 0;
}
