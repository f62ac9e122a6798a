// Cmax of a job order: the sum over slots 0..n-1 of a_j - b_j * E^L_j, where
// E is the experience gathered up to and including the job. Every method
// ranks by this value and ties decide winners, so its rounding is fixed
// exactly: per slot, E is stored in single precision, then
// ((a_j - pow(E, L_j) * b_j) + S) is formed in extended precision and stored
// into the single-precision running sum S. Nothing else is rounded.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/float_errors.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "model/session.h"

namespace learnsched {

namespace detail {
// Only reached when the running sum became an infinity or a not-a-number:
// decides whether one of the slot's operations raised an error, or whether
// a special value that pow returned merely passed through.
[[gnu::cold, gnu::noinline]] inline void diagnoseSlot(float a, float b, long double p,
                                                      long double product, long double difference,
                                                      float sum, long double total, float stored)
{
    checkOperation(product, p, b);
    checkOperation(difference, a, product);
    checkOperation(total, difference, sum);
    if (std::isinf(stored) && std::isfinite(total)) raiseFloatError(FloatErrorKind::Overflow);
}
}  // namespace detail

// The one routine behind every index width (8-bit genes, 16-bit shared
// sequences, the heuristic's 32-bit order). The power function's reports go
// to `report` (none when null). Allocates nothing.
template <typename Index>
inline float evaluateOrder(const ProblemState& s, const Index* seq, const PowReporter* report)
{
    float experience = 0.0f;
    float sum = 0.0f;
    const int n = s.n;
    for (int v = 0; v < n; ++v) {
        const int j = seq[v];
        experience = static_cast<float>(static_cast<long double>(experience) +
                                        static_cast<long double>(s.e[j]));
        const long double p = pow(static_cast<double>(experience), static_cast<double>(s.L[j]), report);
        const long double product = p * static_cast<long double>(s.b[j]);
        const long double difference = static_cast<long double>(s.a[j]) - product;
        const long double total = difference + static_cast<long double>(sum);
        const float stored = static_cast<float>(total);
        if (!std::isfinite(stored)) [[unlikely]]
            detail::diagnoseSlot(s.a[j], s.b[j], p, product, difference, sum, total, stored);
        sum = stored;
    }
    return sum;
}

// The same on a session's problem state, its reports to the session's
// reporter.
inline float evaluateSequence(const Session& session, const JobSequence& seq)
{
    return evaluateOrder(session.problem, seq.data(), &session.powReporter);
}

// Takes the record by value: the caller's record is not changed.
inline float evaluateIndividual(const Session& session, Individual individual)
{
    return evaluateOrder(session.problem, individual.genes.data(), &session.powReporter);
}

inline float evaluateHeuristicOrder(const Session& session, const HeuristicOrder& seq)
{
    return evaluateOrder(session.problem, seq.data(), &session.powReporter);
}

}  // namespace learnsched
