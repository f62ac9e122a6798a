// Reading and writing the files people hand each other (instances,
// experiments, exports), safely:
//  - a read takes regular files only, never blocks on a FIFO or a device,
//    and stops at a size limit instead of eating the machine's memory;
//  - a write goes to a fresh file of a random, exclusive name beside the
//    target, is flushed to the disk and then renamed over the target, so
//    the target holds either its old content or the whole new one, never a
//    part; a target that is not a regular file is refused.
// Messages name the file with its control characters escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace learnsched {

// The instance and experiment files' limit.
inline constexpr std::size_t kTextFileLimit = 1024 * 1024;

// The whole content of a regular file of at most maxBytes bytes. Throws
// learnsched::Error ("Nie można otworzyć pliku PATH: REASON", "...odczytać...",
// a directory, a device or a FIFO, a file that is too large).
std::string readRegularFile(const std::string& path, std::size_t maxBytes = kTextFileLimit);

// Replaces the file at path by data, whole or not at all. An existing file
// keeps its permissions; a new one gets the umask's. A symbolic link to a
// regular file has that file replaced. Throws learnsched::Error
// ("Nie można zapisać pliku PATH: REASON") and leaves nothing behind.
void writeFileAtomically(const std::string& path, std::string_view data);

// A text from a file or a command line as a message may show it: control
// characters escaped (\n, \t, \r, \xHH), bytes that are not UTF-8 as \xHH,
// at most maxChars characters, never a UTF-8 character cut in two ("…" at
// the end of a shortened text).
std::string shownText(std::string_view text, std::size_t maxChars = 200);

// The Polish word for a count: one for 1, few for 2-4, 22-24, ... (not
// 12-14), many for the rest: ("powtórzenie", "powtórzenia", "powtórzeń").
const char* polishPlural(long long count, const char* one, const char* few, const char* many);
// "5 przebiegów", "2 powtórzenia", "1 instancja".
std::string countText(long long count, const char* one, const char* few, const char* many);

}  // namespace learnsched
