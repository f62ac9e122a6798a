// What one workbench holds between its actions besides what it shows: the
// problem state, the random stream every draw continues, the clock its run
// times are read from, the number format of its texts, and where the power
// function's reports go. The window, the driver and each test build one and
// pass it in; nothing of it is process-wide, so sessions never meet.
#pragma once

#include "model/clock.h"
#include "model/number_text.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "model/random_source.h"

namespace learnsched {

struct Session {
    ProblemState problem;       // the defaults at start
    RandomStream random;        // at the start state 22695478
    MillisecondClock clock;                // its origin taken as the session starts
    NumberFormat format;        // the point until the user's locale says otherwise
    PowReporter powReporter;    // empty: reports dropped
};

}  // namespace learnsched
