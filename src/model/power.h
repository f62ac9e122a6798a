// The power function the evaluation calls, with the run-time library's
// special cases: its domain and overflow errors are reported (a message the
// application shows, after which the computation goes on with the value of
// the table) rather than raised.
#pragma once

#include <functional>
#include <string>

namespace learnsched {

// Receives "pow: DOMAIN error" or "pow: OVERFLOW error". The application
// installs one (a message box, a printed line); by default the report is
// dropped. May block until the user has read it.
using PowReporter = std::function<void(const std::string& text)>;
// The reporter of the calling thread; other threads keep theirs.
void setPowReporter(PowReporter reporter);
// The reporter installed now (empty when none).
const PowReporter& powReporter();

// x^y at extended precision:
//   x = 0:  y > 0 gives 0; y = 0 gives 1 and y < 0 gives +inf, both with a
//           domain report (the zero test comes before the y = 0 rule);
//   y = 0:  1;
//   x > 0:  x^y;
//   x < 0:  |x|^y, negated for odd y, when y is a whole number; otherwise a
//           quiet not-a-number with a domain report.
// A result too large for double precision is reported as an overflow and
// returns an infinity; one too small for it returns 0 silently.
long double pow(double x, double y);

}  // namespace learnsched
