#include "solvers/descent.h"

#include <cstdint>
#include <utility>

#include "model/evaluation.h"
#include "model/float_errors.h"
#include "solvers/progress_gate.h"

namespace learnsched {

DescentResult swapDescent(ProblemState& s, const DescentStart& start, CommandOutput& out, const Evaluator& evaluate)
{
    const int n = s.n;
    DescentResult best{start.cmax, start.seq};
    ProgressGate gate(&out);
    const std::int64_t trials = static_cast<std::int64_t>(n) * (n - 1) / 2;
    std::int64_t tried = 0;

    // Every trial is one exchange away from bestSeq, which stays as it is:
    // one step from the individual, not a walk.
    for (int d = 1; d <= n - 1; ++d) {
        gate.check(Phase::Descent, tried, trials);
        tried += n - d;
        for (int i = 0; i <= n - d - 1; ++i) {
            for (int j = 0; j < n; ++j) s.workSeq[j] = s.bestSeq[j];
            std::swap(s.workSeq[i], s.workSeq[i + d]);
            const float v = evaluate.sequence(s.workSeq);
            // Equality counts: of several equally good trials the last wins.
            if (lessEqual(v, best.value)) {
                best.value = v;
                for (int j = 0; j < n; ++j) best.seq[j] = static_cast<std::int8_t>(s.workSeq[j]);
            }
        }
    }
    return best;
}

}  // namespace learnsched
