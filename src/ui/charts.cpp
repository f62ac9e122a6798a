/*
 * Turns finished results into chart data. chartResultsOf gathers a run and an enumeration, either
 * of which may be absent, into one ChartResults; evolutionSeries and ganttRows then read only
 * that. Bars are not stored with the results but recomputed from each order and its instance,
 * while a row's cmax is taken from the result itself.
 */
#include "ui/charts.h"

#include "model/number_text.h"
#include "model/power.h"

namespace learnsched {

// The evaluation's loop, keeping what it otherwise forgets between slots.
// The operations and their order are the evaluation's: E stored in single
// precision, then ((a_j - pow(E, L_j) * b_j) + S) in extended precision and
// stored in single precision.
std::vector<GanttBar> ganttBars(const Instance& instance, const ChartOrder& order, const PowReporter* report)
{
    std::vector<GanttBar> bars;
    const int n = instance.n < 0 ? 0 : (instance.n > kMaxJobs ? kMaxJobs : instance.n);
    bars.reserve(static_cast<std::size_t>(n));
    float experience = 0.0f;
    float sum = 0.0f;
    for (int v = 0; v < n; ++v) {
        const int j = order[v];
        // A job index outside the arrays ends the chart here; the bars built so far are returned,
        // so there can be fewer than n.
        if (j < 0 || j >= kMaxJobs) break;
        // The job's own experience is added before the power is taken, so the first job is
        // evaluated at its own e, not at 0.
        experience = static_cast<float>(static_cast<long double>(experience) +
                                        static_cast<long double>(instance.e[j]));
        const long double p = pow(static_cast<double>(experience), static_cast<double>(instance.L[j]), report);
        const long double product = p * static_cast<long double>(instance.b[j]);
        const long double difference = static_cast<long double>(instance.a[j]) - product;
        const long double total = difference + static_cast<long double>(sum);
        GanttBar bar;
        bar.slot = v;
        bar.job = j;
        bar.experience = experience;
        bar.start = sum;
        // Taken before the sum is rounded to single, so it can differ from end - start: from a
        // start of 16777216, a time of 1 rounds back to 16777216 and both ends coincide.
        bar.processingTime = difference;
        sum = static_cast<float>(total);
        bar.end = sum;
        bars.push_back(bar);
    }
    return bars;
}

ChartResults chartResultsOf(const FinishedRun* run, const FinishedEnumeration* enumeration)
{
    ChartResults results;
    if (run) {
        const ComputeResult& r = run->result;
        results.computed = true;
        results.computeInstance = run->instance;
        results.heuristic = {r.heuristic.order, r.heuristic.value};
        const ShownRecord& best = r.genetic.report.shown[0];
        results.genetic = {chartOrderOf(best.genes), best.cmax};
        results.hybrid = {chartOrderOf(r.descent.seq), r.descent.value};
        results.trace = r.genetic.trace;
    }
    if (enumeration) {
        results.enumerated = true;
        results.enumerationInstance = enumeration->instance;
        results.optimum = {chartOrderOf(enumeration->result.order), enumeration->result.value};
    }
    return results;
}

EvolutionSeries evolutionSeries(const ChartResults& results)
{
    EvolutionSeries s;
    if (!results.computed) return s;
    for (const TracePoint& p : results.trace) {
        const double g = p.generation;
        s.best.push_back({g, static_cast<double>(p.best)});
        s.mean.push_back({g, p.mean});
        s.worst.push_back({g, static_cast<double>(p.worst)});
    }
    // The optimum belongs beside the curves only when both computations had the same jobs;
    // otherwise it would be a bound for another problem.
    if (results.enumerated && results.enumerationInstance.sameJobs(results.computeInstance))
        s.optimum = static_cast<double>(results.optimum.cmax);
    return s;
}

std::vector<GanttRow> ganttRows(const ChartResults& results, const PowReporter* report)
{
    std::vector<GanttRow> rows;
    auto add = [&rows, report](const char* caption, const Instance& instance, const ShownSchedule& shown) {
        rows.push_back({caption, shown.cmax, ganttBars(instance, shown.order, report)});
    };
    if (results.computed) {
        add("Heurystyka", results.computeInstance, results.heuristic);
        add("Algorytm genetyczny", results.computeInstance, results.genetic);
        add("Hybryda genetyczno-zstępujący", results.computeInstance, results.hybrid);
    }
    // An enumeration alone gets its row; beside a run it must concern the same jobs, or the rows
    // would not be comparable.
    if (results.enumerated &&
        (!results.computed || results.enumerationInstance.sameJobs(results.computeInstance)))
        add("Przegląd zupełny (optimum)", results.enumerationInstance, results.optimum);
    return rows;
}

std::string ganttBarText(const GanttBar& bar, NumberFormat format)
{
    // The job number is shown from 0 but the subscripts of a and e from 1, so job 0 reads "Zadanie
    // 0 (a1, e1)".
    return "Zadanie " + integerText(bar.job) + " (a" + integerText(bar.job + 1) + ", e" +
           integerText(bar.job + 1) + ")\nPoczątek: " + numberText(bar.start, format) +
           "\nCzas wykonania: " + numberText(bar.processingTime, format) + "\nKoniec: " + numberText(bar.end, format);
}

}  // namespace learnsched
