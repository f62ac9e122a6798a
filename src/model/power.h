// The power function the evaluation calls, with the run-time library's
// special cases: its domain and overflow errors are reported (a message the
// application shows, after which the computation goes on with the value of
// the table) rather than raised. The caller says where the reports go.
#pragma once

#include <functional>
#include <string>

namespace learnsched {

// Receives "pow: DOMAIN error" or "pow: OVERFLOW error": a message box, a
// printed line. May block until the user has read it.
using PowReporter = std::function<void(const std::string& text)>;

// x^y at extended precision:
//   x = 0:  y > 0 gives 0; y = 0 gives 1 and y < 0 gives +inf, both with a
//           domain report (the zero test comes before the y = 0 rule);
//   y = 0:  1;
//   x > 0:  x^y;
//   x < 0:  |x|^y, negated for odd y, when y is a whole number; otherwise a
//           quiet not-a-number with a domain report.
// A result too large for double precision is reported as an overflow and
// returns an infinity; one too small for it returns 0 silently. Reports go
// to `report` where it is given and not empty, and are dropped otherwise.
long double pow(double x, double y, const PowReporter* report);

}  // namespace learnsched
