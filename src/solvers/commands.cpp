#include "solvers/commands.h"

#include <optional>

#include "solvers/compute.h"
#include "solvers/cost_table.h"
#include "solvers/pow_reports.h"
#include "solvers/run_memory.h"

namespace learnsched {

ComputeResult computeOn(ProblemState& s, RandomStream& random, const MillisecondClock& clock, CommandOutput& out,
                        const GeneticParts& parts, const PopulationObserver& observe)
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
    const std::optional<CostTable> table =
        parts.evaluation == Part::Fast ? CostTable::build(s, *parts.kernels) : std::nullopt;
    const Evaluator evaluate(s, table ? &*table : nullptr, reports.reporter());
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
                         CommandOutput& out, const MillisecondClock& clock)
{
    ProblemState s = stateOf(instance, parameters);
    return computeOn(s, random, clock, out);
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
