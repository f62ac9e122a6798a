// What the fuzz targets share: the failure report and the check that a
// refused text raised exactly the conversion error the user would see.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/errors.h"

namespace learnsched::fuzz {

// A printable rendering of an input, for the report of a broken property.
inline std::string shown(std::string_view text)
{
    std::string s;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    if (s.size() > 300) s = s.substr(0, 300) + "... (" + std::to_string(text.size()) + " bytes)";
    return s;
}

// A broken property: says which and stops, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const std::string& what, std::string_view input)
{
    std::fprintf(stderr, "property broken: %s\n  input: \"%s\"\n", what.c_str(), shown(input).c_str());
    std::abort();
}

// The message of a refused text is "'" + the text exactly as typed + "' is
// not a valid integer value" (or "... floating point value"). The message is
// read as the window reads it, through what(), which ends at a NUL byte.
inline void checkConversionError(const ConversionError& e, ConversionKind kind, std::string_view text)
{
    if (e.kind() != kind) fail("conversion error of the wrong kind", text);
    std::string expected = "'";
    expected.append(text);
    expected += kind == ConversionKind::Integer ? "' is not a valid integer value"
                                                : "' is not a valid floating point value";
    const std::string visible = expected.substr(0, expected.find('\0'));
    if (visible != e.what()) fail(std::string("message is \"") + shown(e.what()) + "\"", text);
}

}  // namespace learnsched::fuzz
