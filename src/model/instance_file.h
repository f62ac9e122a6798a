// Instance files: plain text that R and pandas read as whitespace-separated
// columns.
//
//   # comment lines start with '#'
//   n                 the job count, 6..20
//   a b e L           one line per job 1..n
//
// a, b and L are written as the shortest decimal text that reads back to the
// same single-precision value, with a point whatever the locale; e as an
// integer. Reading accepts what the window's fields and the generator can
// produce (a >= 0, b and L finite single-precision values, e an integer up
// to 100), blank lines, and spaces, tabs and a carriage return around the
// fields; anything else is refused.
#pragma once

#include <string>
#include <string_view>

#include "model/instance.h"

namespace learnsched {

// The instance the file holds: n and its first n jobs (slots n..19 are 0).
// Throws learnsched::Error naming the file, the line and what was expected.
Instance readInstanceFile(const std::string& path);

// The same from the file's text; `name` names it in errors.
Instance parseInstanceText(std::string_view text, const std::string& name);

// The text writeInstanceFile writes.
std::string instanceText(const Instance& instance);

// Writes n and the first n jobs. The file is replaced only once the whole
// text is written: a failed write leaves any earlier file as it was. Throws
// learnsched::Error naming the file and the reason.
void writeInstanceFile(const std::string& path, const Instance& instance);

// The shortest decimal text with a point that reads back to x ("0.06",
// "355.71289", "1e-05").
std::string shortestText(float x);

}  // namespace learnsched
