// What the two chart windows ("Przebieg ewolucji", "Harmonogram") show,
// without a toolkit: the Gantt bars of a job order, the series of the
// convergence trace, and which of the last results belong together. The Qt
// windows only draw what these functions compute.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/instance.h"
#include "model/number_text.h"
#include "model/power.h"
#include "model/problem_state.h"
#include "solvers/genetic.h"
#include "ui/form.h"

namespace learnsched {

// A job order; the first n slots count. Every index width of the solvers
// converts into it.
using ChartOrder = std::array<std::int32_t, kMaxJobs>;
template <typename Seq>
ChartOrder chartOrderOf(const Seq& seq)
{
    ChartOrder o{};
    for (int v = 0; v < kMaxJobs; ++v) o[v] = static_cast<std::int32_t>(seq[v]);
    return o;
}

// One job of a schedule. The machine runs without idle time, so a job
// starts where the one before it ends; start and end are the running sum of
// the evaluation before and after the job (single precision, as stored),
// and the processing time is the job's a_j - b_j * E^L_j as the evaluation
// adds it (extended precision, never clamped: it can be zero or negative).
// end is the stored sum, so it can differ from start + processingTime by
// that store's rounding; the last bar's end is the order's Cmax bit for bit.
struct GanttBar {
    std::int32_t slot = 0;
    std::int32_t job = 0;      // 0-based, as the sequences show it
    float experience = 0.0f;   // E after this job, its own contribution included
    float start = 0.0f;
    long double processingTime = 0;
    float end = 0.0f;
};

// The bars of slots 0..n-1 of the order on the instance, by exactly the
// steps and roundings of the evaluation. Raises no error: a special value
// (an infinity, a not-a-number) is carried along as the evaluation would
// have carried it before its check. The power function's reports go to
// `report` (none when null). Job indices outside 0..19 give no bars.
std::vector<GanttBar> ganttBars(const Instance& instance, const ChartOrder& order, const PowReporter* report);

// A schedule the window shows, with the value shown for it.
struct ShownSchedule {
    ChartOrder order{};
    float cmax = 0.0f;
};

// The results the window shows, as the charts need them: the last first
// "Oblicz" and the last enumeration that ran to their end, each with the
// instance it ran on.
struct ChartResults {
    bool computed = false;
    Instance computeInstance{};
    ShownSchedule heuristic{};
    ShownSchedule genetic{};  // rank 0 of the final population
    ShownSchedule hybrid{};   // the swap descent's result
    std::vector<TracePoint> trace;

    bool enumerated = false;
    Instance enumerationInstance{};
    ShownSchedule optimum{};
};
// From the form's last runs; either may be null (not run yet).
ChartResults chartResultsOf(const FinishedRun* run, const FinishedEnumeration* enumeration);

// "Przebieg ewolucji": (generation, Cmax) points of the three series, and
// the exact optimum when the enumeration ran on the instance of the
// genetic run.
struct EvolutionSeries {
    struct Point {
        double generation;
        double value;
    };
    std::vector<Point> best, mean, worst;
    std::optional<double> optimum;
    bool empty() const { return best.empty(); }
};
EvolutionSeries evolutionSeries(const ChartResults& results);

// "Harmonogram": the rows from top to bottom.
struct GanttRow {
    std::string caption;  // "Heurystyka", ...
    float cmax = 0.0f;
    std::vector<GanttBar> bars;
};
// Heuristic, genetic best and hybrid of the first "Oblicz", then the
// optimum when the enumeration ran on the same instance. Without a first
// "Oblicz", the optimum alone. The bars' power-function reports go to
// `report` (none when null).
std::vector<GanttRow> ganttRows(const ChartResults& results, const PowReporter* report);

// The hover text of a bar: job, start, processing time and end, in the
// number text the window uses.
std::string ganttBarText(const GanttBar& bar, NumberFormat format);

}  // namespace learnsched
