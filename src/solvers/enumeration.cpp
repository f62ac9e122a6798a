#include "solvers/enumeration.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/clock.h"
#include "model/evaluation.h"
#include "model/float_errors.h"
#include "solvers/cost_table.h"
#include "solvers/fast_enumeration.h"

namespace learnsched {

long double factorial(double x)
{
    if (x == 0) return 1.0L;
    return static_cast<long double>(x) * factorial(x - 1.0);
}

std::int64_t factorialCount(int n)
{
    std::int64_t f = 1;
    for (int k = 2; k <= n; ++k) f *= k;
    return f;
}

bool nextPermutation(JobSequence& seq, int n)
{
    if (n <= 1) return false;
    int i = n - 2;
    while (i >= 0 && !(seq[i] < seq[i + 1])) --i;
    if (i < 0) {
        std::reverse(seq.begin(), seq.begin() + n);
        return false;
    }
    int j = n - 1;
    while (!(seq[j] > seq[i])) --j;
    std::swap(seq[i], seq[j]);
    std::reverse(seq.begin() + i + 1, seq.begin() + n);
    return true;
}

namespace {
// The identity 0, 1, ..., 19 every search starts from.
constexpr JobSequence kEnumStartSeq = identitySequence<JobSequence>();

// Cancellation is polled every 2^10 iterations (a few milliseconds at
// n = 20); progress goes out at most every tenth of a second of wall time.
// Neither reads the clock that times the search.
constexpr std::int64_t kCheckpointMask = (std::int64_t{1} << 10) - 1;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}  // namespace

EnumerationResult enumerateReference(ProblemState& s, const MillisecondClock& clock, CommandOutput& out,
                                     const PowReporter* report)
{
    const int n = s.n;
    const long double bound = factorial(n);
    const std::int64_t total = factorialCount(n);

    JobSequence enumSeq = kEnumStartSeq;
    const float startSeconds = storeSingle(clock.seconds());

    float best = evaluateOrder(s, enumSeq.data(), report);
    for (int j = 0; j < n; ++j) s.bestSeq[j] = enumSeq[j];

    out.progress(Phase::Enumeration, 0, total);
    auto lastProgress = std::chrono::steady_clock::now();

    std::int64_t counter = 1;
    while (lessEqual(static_cast<long double>(counter), bound)) {
        nextPermutation(enumSeq, n);
        const float v = evaluateOrder(s, enumSeq.data(), report);
        // Only a strictly lower value replaces the best: the first order in
        // lexicographic order that reaches the optimum is kept.
        if (lessThan(v, best)) {
            best = v;
            for (int j = 0; j < n; ++j) s.bestSeq[j] = enumSeq[j];
        }
        ++counter;
        if (((counter - 1) & kCheckpointMask) == 0) [[unlikely]] {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastProgress >= kProgressInterval) {
                out.progress(Phase::Enumeration, counter - 1, total);
                lastProgress = now;
            }
            if (out.cancelRequested()) throw CommandCancelled();
        }
    }

    EnumerationResult result;
    result.elapsedSeconds = clock.elapsedSeconds(startSeconds);
    result.value = best;
    result.order = s.bestSeq;
    result.iterations = counter - 1;
    out.progress(Phase::Enumeration, result.iterations, total);
    return result;
}

EnumerationResult enumerateFast(ProblemState& s, const MillisecondClock& clock, CommandOutput& out)
{
    const int n = s.n;
    // The table is part of the search, so its time is part of the shown time.
    const float startSeconds = storeSingle(clock.seconds());
    const std::optional<CostTable> table = CostTable::build(s);
    if (!table) throw std::logic_error("the fast enumeration was chosen for an instance it does not apply to");

    auto lastProgress = std::chrono::steady_clock::now();
    const FastEnumerationResult fast = enumerateBySets(*table, [&](std::int64_t done, std::int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress >= kProgressInterval) {
            out.progress(Phase::FastEnumeration, done, total);
            lastProgress = now;
        }
        return !out.cancelRequested();
    });
    for (int j = 0; j < n; ++j) s.bestSeq[j] = fast.order[j];

    EnumerationResult result;
    result.elapsedSeconds = clock.elapsedSeconds(startSeconds);
    result.value = fast.best;
    result.order = s.bestSeq;
    result.iterations = factorialCount(n);
    out.progress(Phase::FastEnumeration, fastEnumerationWork(n), fastEnumerationWork(n));
    return result;
}

EnumerationResult enumerateOn(ProblemState& s, const MillisecondClock& clock, CommandOutput& out, const PowReporter* report)
{
    // Where no evaluation can report or raise, the answer comes from the
    // dynamic program; elsewhere the reference search runs, reports and all.
    return fastEnumerationApplies(s) ? enumerateFast(s, clock, out) : enumerateReference(s, clock, out, report);
}

}  // namespace learnsched
