// Fuzz target of the driver's reading of setb/setL values and job indices
// and of the one-line form of its printed texts. For any text:
//  - the value check agrees with the grammar [+-]?(D+.?D*|.D+)([eE][+-]?D+)?
//    (checked against std::regex for texts short enough for its recursion);
//  - an accepted value is finite and bit for bit strtof's reading of the
//    text; a refused text of that shape is one strtof reads as an infinity;
//  - a job index is accepted exactly for the texts 0..19 of one or two digits,
//    a seed for the texts 0..4294967295 of one to ten digits;
//  - the one-line form holds no line feed or carriage return and gives the
//    text back when its three escapes are undone.
// Long texts are the point: the old check recursed once per character.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "app/cli/driver_text.h"
#include "fuzz_check.h"

namespace {

using learnsched::fuzz::fail;
namespace cli = learnsched::cli;

// std::regex recurses per character: the oracle takes texts up to this long.
constexpr std::size_t kOracleLength = 512;

std::string undoOneLine(std::string_view line, std::string_view input)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        if (++i == line.size()) fail("one-line form ends in a lone backslash", input);
        switch (line[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: fail("one-line form has an unknown escape", input);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string copy(text);

    const bool shaped = cli::isDecimalNumber(text);
    if (size <= kOracleLength) {
        static const std::regex grammar(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
        if (shaped != std::regex_match(copy, grammar)) fail("value check disagrees with the grammar", text);
    }

    const std::optional<float> value = cli::singleValueOf(text);
    if (value && !shaped) fail("accepted a value of another shape", text);
    if (shaped) {
        const float reference = std::strtof(copy.c_str(), nullptr);
        if (value) {
            if (!std::isfinite(*value)) fail("accepted a value that is not finite", text);
            if (std::bit_cast<std::uint32_t>(*value) != std::bit_cast<std::uint32_t>(reference))
                fail("value differs from strtof's", text);
        } else if (!std::isinf(reference)) {
            fail("refused a value inside the single-precision range", text);
        }
    }

    const std::optional<int> index = cli::jobIndexOf(text);
    const bool digits = (size == 1 || size == 2) && text.find_first_not_of("0123456789") == std::string_view::npos;
    const bool isIndex = digits && std::atoi(copy.c_str()) <= 19;
    if (index.has_value() != isIndex) fail("job index accepted wrongly", text);
    if (index && *index != std::atoi(copy.c_str())) fail("job index read wrongly", text);

    const std::optional<std::uint32_t> seed = cli::seedOf(text);
    const bool seedDigits = size >= 1 && size <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
    const bool isSeed = seedDigits && std::strtoull(copy.c_str(), nullptr, 10) <= 4294967295ull;
    if (seed.has_value() != isSeed) fail("seed accepted wrongly", text);
    if (seed && *seed != std::strtoull(copy.c_str(), nullptr, 10)) fail("seed read wrongly", text);

    const std::string line = cli::oneLine(text);
    if (line.find_first_of("\n\r") != std::string::npos) fail("one-line form breaks the line", text);
    if (undoOneLine(line, text) != text) fail("one-line form does not give the text back", text);
    return 0;
}
