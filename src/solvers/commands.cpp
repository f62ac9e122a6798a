#include "solvers/commands.h"

#include <optional>

#include "solvers/compute.h"
#include "solvers/cost_table.h"
#include "solvers/pow_reports.h"
#include "solvers/run_memory.h"

namespace learnsched {

ComputeResult computeOn(ProblemState& s, RandomStream& random, CommandOutput& out, const GeneticParts& parts,
                        const PopulationObserver& observe)
{
    // Refused run parameters change nothing: no reset, no text. Every check
    // of a run's inputs belongs here, before anything is written or
    // allocated.
    checkRunLimits(s);
    PowReportScope reports(out);

    ComputeResult result;
    resetSequences(s);
    result.heuristic = runRatioHeuristic(s);
    out.heuristicFound(result.heuristic);
    // Before the genetic run obtains anything: a run that cannot fit is
    // refused at once, the heuristic's result staying shown.
    checkRunMemory(s);

    // Where no evaluation can report or raise, every evaluation of the run
    // and of the descent is a table look-up per slot, bit for bit the same.
    const std::optional<CostTable> table =
        parts.evaluation == Part::Fast ? CostTable::build(s, *parts.kernels) : std::nullopt;
    const Evaluator evaluate(s, table ? &*table : nullptr);
    result.genetic = runGeneticAlgorithm(s, random, evaluate, parts, out, observe);
    out.geneticFound(result.genetic.report);
    result.descent = swapDescent(s, result.genetic.report.handover, out, evaluate);
    out.descentFound(result.descent);
    return result;
}

ComputeResult computeRun(const Instance& instance, const RunParameters& parameters, RandomStream& random,
                         CommandOutput& out)
{
    ProblemState s = stateOf(instance, parameters);
    return computeOn(s, random, out);
}

EnumerationResult enumerationRun(const Instance& instance, CommandOutput& out)
{
    ProblemState s = stateOf(instance, RunParameters{});
    return enumerationCommandOn(s, out);
}

ComputeResult computeCommand(CommandOutput& out) { return computeOn(problem, processRandom(), out); }

EnumerationResult enumerationCommand(CommandOutput& out) { return enumerationCommandOn(problem, out); }

EnumerationResult enumerationCommandOn(ProblemState& s, CommandOutput& out)
{
    PowReportScope reports(out);
    const EnumerationResult result = enumerateOn(s, out);
    out.enumerationFound(result);
    return result;
}

}  // namespace learnsched
