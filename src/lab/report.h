// What a user reads: the per-configuration table of the relative percentage
// deviation (RPD = 100 (Cmax - C*) / C*) of the genetic best and of the
// hybrid, the ranking with the Friedman test over the instances, Wilcoxon
// tests of the best configuration against each other one; and the exports
// in long format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lab/statistics.h"
#include "lab/store.h"
#include "lab/text.h"

namespace learnsched::lab {

double rpd(float cmax, float optimum);


struct ConfigRow {
    std::string config, solver;
    std::string n;  // "20", or "all" for the row over every n
    Configuration parameters;
    std::string pmx1, pmx2;  // the cut points the runs used, or "auto" where they differ
    std::size_t runs = 0;   // ok runs, whose values the summaries hold
    std::size_t allRuns = 0;
    // Runs that are not ok, by status, and ok runs whose claimed Cmax is
    // not their own.
    std::size_t failed = 0, timeout = 0, invalid = 0, mismatch = 0;
    Summary ga, hybrid;  // ga: the genetic best's RPD, or the solver's; hybrid: built-in runs only
    double gaSuccess = 0, hybridSuccess = 0, timeMean = 0;
    // Only on the rows over every n:
    std::optional<int> rank;
    std::optional<double> meanRank, wilcoxonP, wilcoxonHolm;
};

struct Report {
    StoredExperiment experiment;
    std::size_t instances = 0, instancesWithoutOptimum = 0, runs = 0, expectedRuns = 0;
    std::vector<int> ns;           // the job counts present
    std::vector<ConfigRow> rows;   // per configuration (per n first where several), in the file's order
    std::size_t blocks = 0;        // instances in the Friedman test (all configurations run on them)
    TestResult friedman;
    std::string best;              // the configuration ranked first
    // Instances on which a configuration had a run that was not ok, where
    // it got that instance's worst rank.
    std::size_t worstRanked = 0;
};

Report buildReport(const Store& store);
std::string reportText(const Report& r);
void writeReportCsv(const Report& r, const std::string& path);

void writeRunsCsv(const Store& store, const std::string& path);
// Every instance into DIR/ID.txt (created as needed), in the instance file
// format with the source and the optimum in comment lines. Returns the
// files written.
std::vector<std::string> exportInstances(const Store& store, const std::string& dir);
void writeTracesCsv(const Store& store, const std::string& path);

// The data behind the plots, per configuration in the file's order.
struct PlotSeries {
    std::string config;
    std::string label;  // the id and the parameters in which the configurations differ
    std::vector<double> gaRpd;  // every run's RPD of the genetic best
    // Per generation g = 0..: quartiles of the best Cmax's RPD over the runs.
    std::vector<double> q1, median, q3;
    // Per generation: the share of runs whose best has reached C*.
    std::vector<double> reached;
};
std::vector<PlotSeries> plotSeries(const Store& store);
// Quantile by linear interpolation between order statistics (the common
// default, type 7).
double quantile(std::vector<double> v, double q);

}  // namespace learnsched::lab
