#include "lab/solver_run.h"

#include <mutex>

#include "model/number_text.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "solvers/compute.h"

namespace learnsched::lab {

namespace {

// The solvers still work on the one process-wide state, so runs take turns.
std::mutex& stateLock()
{
    static std::mutex m;
    return m;
}

void freshWindow(const JobData& jobs, const Configuration* c)
{
    problem = ProblemState{};
    problem.n = jobs.n;
    for (int j = 0; j < jobs.n; ++j) {
        problem.a[j] = jobs.a[j];
        problem.b[j] = jobs.b[j];
        problem.e[j] = jobs.e[j];
        problem.L[j] = jobs.L[j];
    }
    if (c) {
        problem.populationSize = c->los;
        problem.generationCount = c->lpokolen;
        problem.parentPoolSize = c->prodzicielska;
        problem.pmxStart = c->pmxStartFor(jobs.n);
        problem.pmxEnd = problem.pmxStart + 2;
        problem.mutationThreshold = c->pmutacji;
    } else {
        problem.pmxStart = jobs.n / 2 - 1;
        problem.pmxEnd = problem.pmxStart + 2;
    }
}

template <typename Seq>
std::string orderText(const Seq& s, int n)
{
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? " " : "") + std::to_string(static_cast<int>(s[i]));
    return t;
}

}  // namespace

RunOutcome solverRun(const JobData& jobs, const Configuration& c, std::uint32_t seed)
{
    std::lock_guard lock(stateLock());
    freshWindow(jobs, &c);
    setRandomState(seed);
    DiscardOutput out;
    const ComputeResult r = computeCommand(out);
    RunOutcome o;
    o.heuristicCmax = r.heuristic.value;
    o.heuristicOrder = orderText(r.heuristic.order, jobs.n);
    o.gaCmax = r.genetic.report.shown[0].cmax;
    o.gaOrder = orderText(r.genetic.report.shown[0].genes, jobs.n);
    o.hybridCmax = r.genetic.descent.value;
    o.hybridOrder = orderText(r.genetic.descent.seq, jobs.n);
    return o;
}

Optimum solverOptimum(const JobData& jobs)
{
    std::lock_guard lock(stateLock());
    freshWindow(jobs, nullptr);
    DiscardOutput out;
    const EnumerationResult r = enumerationCommand(out);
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
