// The texts of learnsched-cli's command line and output, apart from the
// steps themselves: the reading of job indices and of the b and L values,
// and the one-line form of the texts it prints. Plain scans, so that any
// length the system lets through an argument is read in linear time and
// constant stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace learnsched::cli {

// A job index: one or two decimal digits with a value 0..19.
std::optional<int> jobIndexOf(std::string_view text);

// A seed: one to ten decimal digits with a value 0..4294967295.
std::optional<std::uint32_t> seedOf(std::string_view text);

// The shape of a setb/setL value: an optional sign, digits with an optional
// point and digits after it (or a point and at least one digit), and an
// optional exponent (E or e, an optional sign, at least one digit). Nothing
// else: no blanks, no comma, no hexadecimal, no inf or nan.
bool isDecimalNumber(std::string_view text);

// The value of a text of that shape, rounded once to single precision
// (correctly rounded, whatever the number of digits); nothing for a text of
// another shape or one whose value lies beyond the single-precision range.
// A value below the smallest subnormal rounds to zero, as the rounding says.
std::optional<float> singleValueOf(std::string_view text);

// A text as one line of output: a backslash is written as \\, a line feed
// as \n and a carriage return as \r; every other character as it is. The
// original is read back by undoing these three.
std::string oneLine(std::string_view text);

}  // namespace learnsched::cli
