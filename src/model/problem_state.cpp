/*
 * Puts the shared job orders back to their starting order for the current n.
 */
#include "model/problem_state.h"

namespace learnsched {

void resetSequences(ProblemState& s)
{
    // n must not exceed kMaxJobs, the length of these arrays.
    for (int v = 0; v < s.n; ++v) {
        s.workSeq[v] = static_cast<std::int16_t>(v);
        s.bestSeq[v] = static_cast<std::int16_t>(v);
        s.heuristicSeq[v] = v;
    }
}

}  // namespace learnsched
