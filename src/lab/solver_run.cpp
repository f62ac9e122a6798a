/*
 * Connects the experiment runner to the solvers. A run goes either to the built-in solver, with
 * the configuration copied into its parameters and the result copied back into an outcome, or to
 * an external one. Cost tables are built on first use and shared by the runs of an instance,
 * whichever thread they are on. The same configuration can also be written as command steps that
 * repeat a run by hand.
 */
#include "lab/solver_run.h"

#include "lab/experiment.h"
#include "lab/external_solver.h"
#include "lab/text.h"
#include "model/instance.h"
#include "model/random_source.h"
#include "solvers/compute.h"

namespace learnsched::lab {

namespace {

// Takes just the first n elements; the sequence may be longer but must not be shorter.
template <typename Seq>
std::string orderOf(const Seq& s, int n)
{
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(static_cast<int>(s[static_cast<std::size_t>(i)]));
    return orderText(order);
}

// Keeps no text; a stop asked of the experiment cancels the run at its next
// check.
class StopAwareOutput : public DiscardOutput {
public:
    explicit StopAwareOutput(const StopToken& stop) : stop_(stop) {}
    bool cancelRequested() override { return stop_.requested() != 0; }

private:
    // Held by reference, so the token must outlive the run.
    const StopToken& stop_;
};

}  // namespace

// Tables are found by the address of the instance's jobs, so the vector must stay alive and
// unmoved while this object is used. The map is filled here and then only read, which lets threads
// look up without a lock.
InstanceTables::InstanceTables(const std::vector<LabInstance>& instances)
{
    slots_.reserve(instances.size());
    for (const LabInstance& i : instances) {
        slots_.push_back(std::make_unique<Slot>());
        byInstance_.emplace(&i.jobs, slots_.back().get());
    }
}

// An equal copy of an instance has another address and gets null. The first caller builds the
// table while others wanting the same one wait. A build that yields nothing is remembered as null,
// whereas one that throws is tried again by the next caller.
const CostTable* InstanceTables::tableFor(const Instance& jobs) const
{
    const auto found = byInstance_.find(&jobs);
    if (found == byInstance_.end()) return nullptr;
    Slot& slot = *found->second;
    std::call_once(slot.built, [&] { slot.table = CostTable::build(stateOf(jobs, RunParameters{})); });
    return slot.table ? &*slot.table : nullptr;
}

RunOutcome solverRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop,
                     const CostTable* table)
{
    RunParameters p;
    p.populationSize = c.los;
    p.generationCount = c.lpokolen;
    p.parentPoolSize = c.prodzicielska;
    p.pmxStart = c.pmxStartFor(jobs.n);
    // The runner records the same pair in pmx1 and pmx2, so the two places must change together.
    p.pmxEnd = p.pmxStart + 2;
    p.mutationThreshold = c.pmutacji;
    // A fresh stream for each run, so no random state carries over from the run before.
    RandomStream random(seed);
    StopAwareOutput out(stop);
    const ComputeResult r = computeRun(jobs, p, random, out, MillisecondClock(), table);
    RunOutcome o;
    o.heuristicCmax = r.heuristic.value;
    o.heuristicOrder = orderOf(r.heuristic.order, jobs.n);
    o.gaCmax = r.genetic.report.shown[0].cmax;
    o.gaOrder = orderOf(r.genetic.report.shown[0].genes, jobs.n);
    o.hybridCmax = r.descent.value;
    o.hybridOrder = orderOf(r.descent.seq, jobs.n);
    // The run's main result is the genetic one, even when the heuristic or the hybrid value is
    // lower.
    o.cmax = o.gaCmax;
    o.order = o.gaOrder;
    o.trace.reserve(r.genetic.trace.size());
    for (const auto& t : r.genetic.trace) o.trace.push_back({t.generation, t.best, t.mean, t.worst});
    return o;
}

RunOutcome labRun(const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop)
{
    return c.builtIn() ? solverRun(jobs, c, seed, stop) : externalRun(jobs, c, seed, stop);
}

RunFunction labRunsOn(const InstanceTables& tables)
{
    // Captures the tables by reference, so they must outlive the returned function.
    return [&tables](const Instance& jobs, const Configuration& c, std::uint32_t seed, const StopToken& stop) {
        return c.builtIn() ? solverRun(jobs, c, seed, stop, tables.tableFor(jobs)) : externalRun(jobs, c, seed, stop);
    };
}

Optimum solverOptimum(const Instance& jobs, const StopToken& stop)
{
    StopAwareOutput out(stop);
    const EnumerationResult r = enumerationRun(jobs, out);
    return {r.value, orderOf(r.order, jobs.n)};
}

std::vector<std::pair<std::string, std::string>> replayFields(const Instance& jobs, const Configuration& c)
{
    // The pool is checked against the population when its field is left,
    // so the population comes first. A cut point equal to the other one's
    // current value is refused, so the field set is the one that cannot
    // collide with the cut points the job count has just put in place.
    const std::int32_t x = c.pmxStartFor(jobs.n);
    std::vector<std::pair<std::string, std::string>> fields = {{"los", std::to_string(c.los)},
                                                               {"lpokolen", std::to_string(c.lpokolen)},
                                                               {"prodzicielska", std::to_string(c.prodzicielska)}};
    // With 10 jobs the cut points in place are 4 and 6. A start of 4 needs no field; 5 sets pmx1
    // to 5; 6 would collide with the second point, so pmx2 is set to 8 instead.
    if (x != jobs.n / 2 - 1) {
        if (x != jobs.n / 2 + 1) fields.emplace_back("pmx1", std::to_string(x));
        else fields.emplace_back("pmx2", std::to_string(x + 2));
    }
    fields.emplace_back("pmutacji", std::to_string(c.pmutacji));
    return fields;
}

std::string replaySteps(const std::string& instanceFile, const Instance& jobs, const Configuration& c,
                        std::uint32_t seed)
{
    // Loading comes first because the fields that follow are chosen against the cut points it puts
    // in place.
    std::string s = "load " + shellQuote(instanceFile);
    for (const auto& [field, text] : replayFields(jobs, c)) s += " set " + field + " " + text;
    return s + " seed " + std::to_string(seed) + " compute print";
}

}  // namespace learnsched::lab
