#include "solvers/commands.h"

#include <optional>

#include "solvers/compute.h"
#include "solvers/cost_table.h"
#include "solvers/pow_reports.h"
#include "solvers/run_memory.h"

namespace learnsched {

ComputeResult computeOn(ProblemState& s, RandomStream& random, const MillisecondClock& clock, CommandOutput& out,
                        const GeneticParts& parts, const PopulationObserver& observe, const CostTable* built)
{
    // Refused run parameters change nothing: no reset, no result. Every
    // check of a run's inputs belongs here, before anything is written or
    // allocated.
    checkRunLimits(s);
    const PowReports reports(out);

    ComputeResult result;
    resetSequences(s);
    result.heuristic = runRatioHeuristic(s, reports.reporter());
    out.heuristicFound(result.heuristic);
    // Before the genetic run obtains anything: a run that cannot fit is
    // refused at once, the heuristic's result staying shown.
    checkRunMemory(s);

    // Where no evaluation can report or raise, every evaluation of the run
    // and of the descent is a table look-up per slot, bit for bit the same.
    const bool fast = parts.evaluation == Part::Fast;
    const bool reuse = fast && built && built->builtFor(s, *parts.kernels);
    const std::optional<CostTable> table = fast && !reuse ? CostTable::build(s, *parts.kernels) : std::nullopt;
    const Evaluator evaluate(s, reuse ? built : table ? &*table : nullptr, reports.reporter());
    result.genetic = runGeneticAlgorithm(s, random, clock, evaluate, parts, out, observe);
    out.geneticFound(result.genetic.report);
    result.descent = swapDescent(s, result.genetic.report.handover, out, evaluate);
    out.descentFound(result.descent);
    return result;
}

EnumerationResult enumerationOn(ProblemState& s, const MillisecondClock& clock, CommandOutput& out)
{
    const PowReports reports(out);
    const EnumerationResult result = enumerateOn(s, clock, out, reports.reporter());
    out.enumerationFound(result);
    return result;
}

ComputeResult computeRun(const Instance& instance, const RunParameters& parameters, RandomStream& random,
                         CommandOutput& out, const MillisecondClock& clock, const CostTable* built)
{
    ProblemState s = stateOf(instance, parameters);
    return computeOn(s, random, clock, out, GeneticParts::production(), {}, built);
}

EnumerationResult enumerationRun(const Instance& instance, CommandOutput& out, const MillisecondClock& clock)
{
    ProblemState s = stateOf(instance, RunParameters{});
    return enumerationOn(s, clock, out);
}

ComputeResult computeCommand(Session& session, CommandOutput& out)
{
    return computeOn(session.problem, session.random, session.clock, out);
}

EnumerationResult enumerationCommand(Session& session, CommandOutput& out)
{
    return enumerationOn(session.problem, session.clock, out);
}

}  // namespace learnsched
