#include "solvers/heuristic.h"

#include <utility>

#include "model/evaluation.h"
#include "model/float_errors.h"

namespace learnsched {

void computeRatioKeys(ProblemState& s)
{
    for (int j = 0; j < s.n; ++j) {
        // The product of two singles is exact in extended precision; only the
        // quotient rounds, and the store rounds once more to single.
        const long double weight = static_cast<long double>(s.L[j]) * static_cast<long double>(s.b[j]);
        s.ratio[j] = storeSingle(checkedDiv(weight, static_cast<long double>(s.e[j])));
    }
}

void sortByRatio(ProblemState& s, std::array<float, kMaxJobs>& keys)
{
    const int n = s.n;
    for (int i = 1; i <= n - 1; ++i) {
        for (int k = n - 1; k >= i; --k) {
            if (lessThan(keys[k], keys[k - 1])) {
                std::swap(keys[k], keys[k - 1]);
                std::swap(s.heuristicSeq[k], s.heuristicSeq[k - 1]);
            }
        }
    }
}

HeuristicResult runRatioHeuristic(ProblemState& s, const PowReporter* report)
{
    computeRatioKeys(s);
    sortByRatio(s, s.ratio);

    HeuristicResult result;
    result.value = evaluateOrder(s, s.heuristicSeq.data(), report);
    result.order = s.heuristicSeq;
    return result;
}

}  // namespace learnsched
