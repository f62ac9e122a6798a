// The numbers behind the lab's plots, without a toolkit: per configuration
// (of every solver) and per n, the final RPD of every run, the convergence
// of the runs' best-so-far RPD and the share of runs that reached C*, along
// generations or evaluations (built-in runs) or seconds (external solvers);
// the mean ranks with Nemenyi's critical difference; the summaries a box
// plot and an ECDF draw; and the round tick values of an axis.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "lab/store.h"

namespace learnsched::lab {

// A configuration as the plots name it.
struct PlotConfiguration {
    std::string id, solver;
    bool builtIn = true;
    // The parameters in which it differs from the other configurations of
    // its solver, in the file's order: {"los", "1000"}, {"pmx1", "auto"}.
    std::vector<std::pair<std::string, std::string>> varying;
};

enum class ProgressAxis { Generations, Evaluations, Seconds };

// Where the runs of one configuration stand along the run: the quartiles
// (type 7) over its ok runs of the best-so-far RPD, and the share of all
// its runs (ok or not) whose best has reached C*, at each point. A built-in
// configuration has the points in generations and, the same points, in
// evaluations (the initial population plus two children per pair of every
// generation); an external solver's are seconds of wall time (every time of
// its runs' trace points and ends), where a run counts from its first trace
// point, or from its end without one. A quartile that falls among runs
// without a value yet is infinite.
struct Progress {
    std::vector<double> generations, evaluations, seconds;
    std::vector<double> q1, median, q3, reached;
    bool empty() const { return median.empty(); }
    bool byTime() const { return !seconds.empty(); }
    // The points along that axis: seconds for an external solver whatever
    // is asked, generations or evaluations for a built-in configuration.
    const std::vector<double>& x(ProgressAxis axis) const
    {
        if (byTime()) return seconds;
        return axis == ProgressAxis::Evaluations ? evaluations : generations;
    }
};

// One configuration within one group of runs (one n, or every n).
struct PlotSeriesData {
    std::size_t config = 0;         // into PlotData::configurations
    std::size_t runs = 0;           // every run on an instance with an optimum, ok or not
    std::vector<double> finalRpd;   // of every ok run, in the store's order
    Progress progress;
};

struct PlotGroup {
    int n = 0;  // the instances' job count; 0 for every n together
    std::vector<PlotSeriesData> series;  // one per configuration, in the file's order
};

// Demšar's critical difference diagram: the mean ranks of the Friedman
// test (the report's), Nemenyi's CD at alpha, and the groups of
// configurations whose mean ranks lie less than CD apart.
struct CriticalDifferenceData {
    bool defined = false;  // two configurations or more, ranked over at least one instance
    double alpha = 0.05, cd = NAN;
    std::size_t blocks = 0;           // instances ranked
    std::vector<double> meanRanks;    // per configuration, in the file's order
    std::vector<std::size_t> order;   // configurations from the best mean rank on (ties: file order)
    // Each group: positions first..last (inclusive) in `order`, at least
    // two configurations, no group inside another.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
};

struct PlotData {
    std::string experiment;
    std::vector<int> ns;
    std::vector<PlotConfiguration> configurations;  // in the file's order
    std::vector<PlotGroup> byN;  // one per n, ascending
    PlotGroup pooled;            // every n together
    CriticalDifferenceData criticalDifference;
    bool hasBuiltIn() const;
    bool hasExternal() const;
};

// Runs on instances without an optimum are left out, as in the report.
PlotData plotData(const Store& store);

// The groups of a CD diagram from mean ranks: for each configuration in
// rank order, the run of those after it whose rank is less than cd above
// its own, kept when it is not inside the previous one.
CriticalDifferenceData criticalDifferenceGroups(std::vector<double> meanRanks, double cd);

// What a box plot draws: type-7 quartiles, Tukey's whiskers (the most
// extreme values within 1.5 IQR of the box), every value beyond them and
// the mean.
struct BoxSummary {
    std::size_t count = 0;
    double q1 = NAN, median = NAN, q3 = NAN, mean = NAN, whiskerLow = NAN, whiskerHigh = NAN;
    std::vector<double> outliers;  // ascending
};
BoxSummary boxSummary(std::vector<double> values);

// The empirical distribution of `values` among `runs` runs (the others
// never reach any value): at each distinct value, ascending, the share of
// runs whose value is at most it.
struct Ecdf {
    std::vector<double> x, share;
};
Ecdf ecdf(std::vector<double> values, std::size_t runs);

// Round tick values 1, 2 or 5 × 10^k apart covering [lo, hi] with at most
// maxTicks ticks: the first at or below lo, the last at or above hi.
struct Ticks {
    std::vector<double> values;
    double step = 0;  // 0 on a log axis
};
Ticks niceTicks(double lo, double hi, int maxTicks);
// On a log axis over [lo, hi] (both positive): the powers of ten around
// them, with 2 and 5 × 10^k between when few decades leave room.
Ticks logTicks(double lo, double hi, int maxTicks);
// A tick's text: as few digits as the step needs ("0.05", "20000", "1e-05").
std::string tickText(double value, double step);

}  // namespace learnsched::lab
