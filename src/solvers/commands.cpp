#include "solvers/commands.h"

#include "solvers/compute.h"
#include "solvers/fast_enumeration.h"
#include "solvers/pow_reports.h"

namespace learnsched {

ComputeResult computeCommand(CommandOutput& out)
{
    // Refused run parameters change nothing: no reset, no text.
    checkRunLimits(problem);
    PowReportScope reports(out);

    ComputeResult result;
    resetSequences();
    result.heuristic = runRatioHeuristic(out);
    result.genetic = runGeneticAlgorithm(out);
    return result;
}

EnumerationResult enumerationCommand(CommandOutput& out)
{
    PowReportScope reports(out);
    // Where no evaluation can report or raise, the answer comes from the
    // dynamic program; elsewhere the literal search runs, reports and all.
    return fastEnumerationApplies(problem) ? enumerateFast(out) : enumerateLiteral(out);
}

void runComputeCommand(CommandOutput& out) { (void)computeCommand(out); }

void runEnumerationCommand(CommandOutput& out) { (void)enumerationCommand(out); }

}  // namespace learnsched
