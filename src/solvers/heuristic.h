// The ratio heuristic: every job gets the key L_j * b_j / e_j, the jobs are
// ordered by it, and that order is evaluated. It also prepares the shared
// sequences for the genetic algorithm that follows it in the first compute
// command.
#pragma once

#include <array>

#include "model/power.h"
#include "model/problem_state.h"

namespace learnsched {

struct HeuristicResult {
    float value = 0.0f;   // H, the Cmax of the order
    HeuristicOrder order{};     // heuristicSeq after the sort; the first n slots count
};

// All three work on the record they are given: its instance, its
// heuristicSeq and ratio.

// ratio[j] = (L_j * b_j) / e_j for j = 0..n-1, the quotient formed in
// extended precision and stored in single precision. Slot j of heuristicSeq
// must hold job j (the compute command has just reset the sequences).
// e_j = 0 raises "Floating point division by zero", or "Invalid floating
// point operation" when L_j * b_j is 0 too; the keys before it stay stored.
void computeRatioKeys(ProblemState& s);

// Sorts keys[0..n-1] into non-decreasing order by the bubble sort the
// users know (i = 1..n-1, k = n-1 down to i, exchange on strictly less),
// applying every exchange to the same two slots of heuristicSeq. Equal keys
// are never exchanged, so jobs with equal keys keep their input order.
void sortByRatio(ProblemState& s, std::array<float, kMaxJobs>& keys);

// Keys, sort and the evaluation of heuristicSeq, its power-function reports
// to `report`. Expects the sequences reset (resetSequences) as the compute
// command leaves them.
HeuristicResult runRatioHeuristic(ProblemState& s, const PowReporter* report);

}  // namespace learnsched
