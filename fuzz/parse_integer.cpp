// Fuzz target of parseInteger. For any text, the parse either returns a
// value or raises the integer conversion error carrying the text as typed,
// never anything else, and it agrees with a plain reading of the rules: the
// reference below works on the digit string itself (leading zeros dropped,
// length and magnitude compared as text), not on an accumulated number.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/number_text.h"

namespace {

using learnsched::ConversionError;
using learnsched::ConversionKind;

bool allOf(std::string_view s, bool (*pred)(char))
{
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view withoutLeadingZeros(std::string_view s)
{
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
}

// Blanks, one sign, then "$"/"x"/"X"/"0x"/"0X" and at most 8 significant
// hexadecimal digits read as a 32-bit pattern, or decimal digits within the
// signed 32-bit range once the sign is applied. Nothing else.
std::optional<std::int32_t> referenceInteger(std::string_view t)
{
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (t.substr(0, prefix.size()) != prefix) continue;
        std::string_view digits = t.substr(prefix.size());
        if (digits.empty() || !allOf(digits, isHexDigit)) return std::nullopt;
        digits = withoutLeadingZeros(digits);
        if (digits.size() > 8) return std::nullopt;
        std::uint32_t pattern = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), pattern, 16);
        if (negative) pattern = ~pattern + 1u;
        return static_cast<std::int32_t>(pattern);
    }
    if (t.empty() || !allOf(t, isDecimalDigit)) return std::nullopt;
    const std::string_view digits = withoutLeadingZeros(t);
    // The largest magnitudes, compared as digit strings of equal length.
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) return std::nullopt;
    std::int64_t magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = referenceInteger(text);
    try {
        const std::int32_t value = learnsched::parseInteger(text);
        if (!expected) learnsched::fuzz::fail("accepted a text the rules refuse, as " + std::to_string(value), text);
        if (value != *expected)
            learnsched::fuzz::fail("read " + std::to_string(value) + ", the rules say " + std::to_string(*expected),
                                   text);
    } catch (const ConversionError& e) {
        learnsched::fuzz::checkConversionError(e, ConversionKind::Integer, text);
        if (expected) learnsched::fuzz::fail("refused a text the rules read as " + std::to_string(*expected), text);
    }
    // Any other exception escapes and ends the run: that is a finding too.
    return 0;
}
