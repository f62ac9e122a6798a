// Texts the lab writes for other programs: words quoted for a POSIX shell
// (so that a printed command can be pasted whatever the names in it) and
// fields of RFC 4180 CSV.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace learnsched::lab {

// The word as one word of a POSIX shell: unchanged when it holds only
// letters, digits and -_./:=@%+, ; otherwise in single quotes, a quote in it
// written '\''. The empty word is ''.
std::string shellQuote(std::string_view word);
// The words quoted and joined by one blank.
std::string shellJoin(const std::vector<std::string>& words);
// The words of a text that shellJoin wrote, or none when the text is not
// exactly such a text.
std::optional<std::vector<std::string>> shellSplit(std::string_view text);

// Text of a number that reads back as exactly the same double (the
// shortest such text); "NA" for a not-a-number.
std::string exactText(double x);

// The field as RFC 4180 writes it: in double quotes, a quote doubled, when
// it holds a comma, a quote, a line feed or a carriage return (or starts or
// ends with a blank); unchanged otherwise.
std::string csvField(std::string_view field);

}  // namespace learnsched::lab
