// The complete enumeration: every order of the first n jobs in
// lexicographic order, the first one with the lowest Cmax wins.
#pragma once

#include <cstdint>

#include "model/clock.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "solvers/commands.h"

namespace learnsched {

// x! as the loop bound: 1 for x = 0, otherwise x * factorial(x - 1) with
// x - 1 formed in double precision and the product in extended precision.
// Exact for every x from 0 to 20.
long double factorial(double x);

// n! as an integer, for progress reports (0 <= n <= 20).
std::int64_t factorialCount(int n);

// The lexicographic successor of seq[0..n-1] (signed comparison). After the
// last (descending) order it leaves the first (ascending) one and returns
// false. Slots n..19 are not touched.
bool nextPermutation(JobSequence& seq, int n);

struct EnumerationResult {
    float value = 0.0f;              // the lowest Cmax, as PZCmax shows it
    JobSequence order{};                // bestSeq at the end, as wynikpz shows it
    long double elapsedSeconds = 0;  // as TimeClockPZ shows it
    std::int64_t iterations = 0;     // n!: the loop runs n! times, n! + 1 evaluations
};

// The reference enumeration: the search exactly as the users know it: starts from the identity, takes
// n! steps of nextPermutation (the last one wraps round to the identity),
// keeps a strictly lower value, and writes each improvement into bestSeq at
// once. Reports progress and polls for cancellation every 1 024 iterations. A value that
// is not a number raises "Invalid floating point operation" and leaves the
// best order found so far in bestSeq. Its power-function reports go to
// `report`, its time is read from `clock`.
// Works on s: its instance, and its bestSeq.
EnumerationResult enumerateReference(ProblemState& s, const MillisecondClock& clock, CommandOutput& out,
                                     const PowReporter* report);

// The same result without visiting the orders (a dynamic program over sets
// of jobs on the instance's cost table); only for instances where
// fastEnumerationApplies holds. `iterations` is still n!, the orders the
// answer stands for. Progress counted in sets of jobs
// (Phase::FastEnumeration).
EnumerationResult enumerateFast(ProblemState& s, const MillisecondClock& clock, CommandOutput& out);

// The enumeration command's choice: the fast path where it applies, else
// the reference search with its reports.
EnumerationResult enumerateOn(ProblemState& s, const MillisecondClock& clock, CommandOutput& out, const PowReporter* report);

}  // namespace learnsched
