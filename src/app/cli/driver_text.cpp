/*
 * Turns command-line words into checked values and makes printed text fit on one line. Each reader
 * refuses by returning nothing rather than by throwing, so the caller words the error. Shape is
 * checked before value: digitRun scans the digits, and only text that passes is converted.
 * singleValueOf builds on isDecimalNumber in the same way.
 */
#include "app/cli/driver_text.h"

#include <cmath>
#include <cstdlib>

namespace learnsched::cli {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of digits from position i on.
std::size_t digitRun(std::string_view t, std::size_t i)
{
    std::size_t k = i;
    while (k < t.size() && isDigit(t[k])) ++k;
    return k - i;
}

}  // namespace

std::optional<int> jobIndexOf(std::string_view text)
{
    // The length limit comes first, so a long run of digits is refused without being scanned.
    if (text.empty() || text.size() > 2 || digitRun(text, 0) != text.size()) return std::nullopt;
    const int j = text.size() == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    // "07" reads as 7 and "19" as 19, while "20" is refused here.
    if (j > 19) return std::nullopt;
    return j;
}

std::optional<std::uint32_t> seedOf(std::string_view text)
{
    if (text.empty() || text.size() > 10 || digitRun(text, 0) != text.size()) return std::nullopt;
    // Ten digits reach at most 9999999999, which fits 64 bits, so the sum cannot wrap before the
    // range test refuses, say, 4294967296.
    std::uint64_t value = 0;
    for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 4294967295u) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool isDecimalNumber(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t whole = digitRun(t, i);
    i += whole;
    std::size_t fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        fraction = digitRun(t, i);
        i += fraction;
    }
    if (whole == 0 && fraction == 0) return false;  // ".", "+", "" or a letter
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t exponent = digitRun(t, i);
        // An exponent mark needs digits: "1.e5" passes, "1e" and "1e+" do not.
        if (exponent == 0) return false;
        i += exponent;
    }
    return i == t.size();
}

std::optional<float> singleValueOf(std::string_view text)
{
    if (!isDecimalNumber(text)) return std::nullopt;
    // The shape is strtof's own decimal form, so it reads the whole text;
    // the program never sets a locale, so the point is the separator.
    const std::string copy(text);
    const float v = std::strtof(copy.c_str(), nullptr);
    // strtof returns infinity on overflow, so "1e39" is refused here.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // The backslash is doubled so that a typed backslash followed by n stays distinct from a
        // line feed.
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace learnsched::cli
