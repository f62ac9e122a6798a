#include "lab/solver_run.h"

#include "lab/experiment.h"
#include "lab/runner.h"
#include "model/instance.h"
#include "model/random_source.h"
#include "solvers/compute.h"

namespace learnsched::lab {

namespace {

template <typename Seq>
std::string orderText(const Seq& s, int n)
{
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? " " : "") + std::to_string(static_cast<int>(s[i]));
    return t;
}

// Keeps no text; a stop asked of the experiment cancels the run at its next
// check.
class StopAwareOutput : public DiscardOutput {
public:
    bool cancelRequested() override { return stopRequested() != 0; }
};

}  // namespace

RunOutcome solverRun(const JobData& jobs, const Configuration& c, std::uint32_t seed)
{
    RunParameters p;
    p.populationSize = c.los;
    p.generationCount = c.lpokolen;
    p.parentPoolSize = c.prodzicielska;
    p.pmxStart = c.pmxStartFor(jobs.n);
    p.pmxEnd = p.pmxStart + 2;
    p.mutationThreshold = c.pmutacji;
    RandomStream random(seed);
    StopAwareOutput out;
    const ComputeResult r = computeRun(toInstance(jobs), p, random, out);
    RunOutcome o;
    o.heuristicCmax = r.heuristic.value;
    o.heuristicOrder = orderText(r.heuristic.order, jobs.n);
    o.gaCmax = r.genetic.report.shown[0].cmax;
    o.gaOrder = orderText(r.genetic.report.shown[0].genes, jobs.n);
    o.hybridCmax = r.descent.value;
    o.hybridOrder = orderText(r.descent.seq, jobs.n);
    o.trace.reserve(r.genetic.trace.size());
    for (const auto& t : r.genetic.trace) o.trace.push_back({t.generation, t.best, t.mean, t.worst});
    return o;
}

Optimum solverOptimum(const JobData& jobs)
{
    DiscardOutput out;
    const EnumerationResult r = enumerationRun(toInstance(jobs), out);
    return {r.value, orderText(r.order, jobs.n)};
}

std::string replaySteps(const std::string& instanceFile, const JobData& jobs, const Configuration& c,
                        std::uint32_t seed)
{
    // The pool is checked against the population when its field is left,
    // so the population comes first. A cut point equal to the other one's
    // current value is refused, so the field set is the one that cannot
    // collide with the cut points the job count has just put in place.
    const std::int32_t x = c.pmxStartFor(jobs.n);
    std::string s = "load " + instanceFile + " set los " + std::to_string(c.los) + " set lpokolen " +
                    std::to_string(c.lpokolen) + " set prodzicielska " + std::to_string(c.prodzicielska);
    if (x != jobs.n / 2 - 1) {
        if (x != jobs.n / 2 + 1) s += " set pmx1 " + std::to_string(x);
        else s += " set pmx2 " + std::to_string(x + 2);
    }
    s += " set pmutacji " + std::to_string(c.pmutacji) + " seed " + std::to_string(seed) + " compute print";
    return s;
}

}  // namespace learnsched::lab
