/*
 * Splits the full problem record into the two values a run takes as input and joins them again,
 * compares instances and draws random jobs. Generator ranges and job sequences do not survive the
 * round trip through instanceOf, runParametersOf and stateOf: they come back at the record's
 * defaults. Drawing touches no record, only the caller's stream.
 */
#include "model/instance.h"

#include <bit>

#include "model/float_errors.h"

namespace learnsched {

namespace {
bool sameBits(float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); }
}  // namespace

bool Instance::sameJobs(const Instance& other) const
{
    if (n != other.n) return false;
    // The second bound keeps the index inside the arrays when n is above kMaxJobs.
    for (int j = 0; j < n && j < kMaxJobs; ++j) {
        if (!sameBits(a[j], other.a[j]) || !sameBits(b[j], other.b[j]) || !sameBits(L[j], other.L[j]) ||
            e[j] != other.e[j])
            return false;
    }
    return true;
}

DrawnJob drawJob(RandomStream& random, std::int32_t aMax, float bMax, std::int32_t eMax, float LMax)
{
    DrawnJob job;
    // Each next15 advances the stream, so reordering these statements would give the same seed
    // different jobs.
    job.b = storeSingle(static_cast<long double>(random.next15()) * bMax / 32768.0L);
    // With eMax 10, a draw of 32767 gives 1 + floor(327670 / 32768) = 10, the top of the range.
    job.e = uniformDraw(random.next15(), eMax, 1);
    job.L = storeSingle(static_cast<long double>(random.next15()) * LMax / 32768.0L);
    // The product is formed in 64 bits because 32767 * aMax leaves the 32-bit range once aMax
    // exceeds 65538.
    job.a = storeSingle(static_cast<long double>(static_cast<std::int64_t>(random.next15()) * aMax) / 32768.0L);
    return job;
}

Instance instanceOf(const ProblemState& s)
{
    Instance i;
    i.n = s.n;
    i.a = s.a;
    i.b = s.b;
    i.e = s.e;
    i.L = s.L;
    return i;
}

RunParameters runParametersOf(const ProblemState& s)
{
    return {s.populationSize, s.parentPoolSize, s.generationCount, s.pmxStart, s.pmxEnd, s.mutationThreshold};
}

ProblemState stateOf(const Instance& instance, const RunParameters& p)
{
    ProblemState s;
    s.n = instance.n;
    s.a = instance.a;
    s.b = instance.b;
    s.e = instance.e;
    s.L = instance.L;
    s.populationSize = p.populationSize;
    s.parentPoolSize = p.parentPoolSize;
    s.generationCount = p.generationCount;
    s.pmxStart = p.pmxStart;
    s.pmxEnd = p.pmxEnd;
    s.mutationThreshold = p.mutationThreshold;
    return s;
}

Instance defaultInstance() { return instanceOf(ProblemState{}); }

}  // namespace learnsched
