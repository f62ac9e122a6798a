/*
 * Checks names and converts configurations, statuses and job orders to text, the latter two also
 * back. The readers return none for text they do not accept, so callers must test the result
 * before using it. Configuration::describe relies on shellQuote to keep the values of external
 * solvers unambiguous.
 */
#include "lab/types.h"

#include <charconv>

#include "lab/text.h"

namespace learnsched::lab {

bool isPlainName(std::string_view id)
{
    if (id.empty() || id.size() > 100 || id[0] == '.') return false;
    for (const char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

bool isShowableName(std::string_view name)
{
    if (name.empty() || name.size() > 200) return false;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start a
        // character.
        const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The length test must precede the reads below, or a name cut inside a character would be
        // read past its end. Lead bytes C0 and C1 could only spell ASCII in two bytes, which would
        // hide a control character from the test above.
        if (length == 0 || i + length > name.size() || (length == 2 && c < 0xC2)) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
        // The C1 control characters, U+0080..U+009F.
        if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) return false;
        i += length;
    }
    return true;
}

std::string Configuration::describe() const
{
    // Parameters keep their order, so reordering them changes the text. The command and time limit
    // are left out, though sameParameters compares them.
    if (!builtIn()) {
        std::string s = "solver=" + solver;
        // A value with a blank or an '=' is quoted, so that no two
        // configurations share a text (and a seed); plain values read as
        // they always did.
        for (const auto& [name, value] : parameters) s += " " + name + "=" + shellQuote(value);
        return s;
    }
    // An unset pmx1 stays distinct from a set one even where both give the same cut: for n = 20
    // auto means 9, yet the texts differ.
    return "los=" + std::to_string(los) + " lpokolen=" + std::to_string(lpokolen) +
           " prodzicielska=" + std::to_string(prodzicielska) +
           " pmx1=" + (pmx1 ? std::to_string(*pmx1) : std::string("auto")) + " pmutacji=" + std::to_string(pmutacji);
}

const char* statusName(RunStatus s)
{
    switch (s) {
    case RunStatus::Ok: return "ok";
    case RunStatus::Failed: return "failed";
    case RunStatus::Timeout: return "timeout";
    case RunStatus::Invalid: return "invalid";
    }
    return "?";
}

std::optional<RunStatus> statusByName(std::string_view name)
{
    // A new status must join this list as well as the switch, or its name is not recognised.
    for (RunStatus s : {RunStatus::Ok, RunStatus::Failed, RunStatus::Timeout, RunStatus::Invalid})
        if (name == statusName(s)) return s;
    return std::nullopt;
}

std::string orderText(const std::vector<int>& order)
{
    std::string t;
    for (std::size_t i = 0; i < order.size(); ++i) t += (i ? " " : "") + std::to_string(order[i]);
    return t;
}

std::optional<std::vector<int>> parseOrder(std::string_view text, int n)
{
    // Checked before n sizes the vector, where a negative value would turn into a huge one.
    if (n < 1 || n > kMaxJobs) return std::nullopt;
    std::vector<int> order;
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    std::size_t i = 0;
    while (i < text.size()) {
        if (i > 0) {
            if (text[i] != ' ') return std::nullopt;
            ++i;
        }
        int job = -1;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), job);
        // The error test comes first because text[i] does not exist after a trailing blank. The
        // sign test catches "-0", which from_chars reads as 0.
        if (ec != std::errc() || end == text.data() + i || text[i] == '-' || text[i] == '+') return std::nullopt;
        if (job < 0 || job >= n || seen[static_cast<std::size_t>(job)]) return std::nullopt;
        seen[static_cast<std::size_t>(job)] = true;
        order.push_back(job);
        i = static_cast<std::size_t>(end - text.data());
    }
    // Distinct indices below n, and n of them, make a permutation: for n = 3, "2 0 1" passes and
    // "2 0" stops here.
    if (static_cast<int>(order.size()) != n) return std::nullopt;
    return order;
}

}  // namespace learnsched::lab
