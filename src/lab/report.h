// What a user reads: the per-configuration table of the relative percentage
// deviation (RPD = 100 (Cmax - C*) / C*) of the genetic best and of the
// hybrid, the ranking with the Friedman test over the instances, Wilcoxon
// tests of the best configuration against each other one; and the exports
// in long format.
#pragma once

#include <cmath>
#include <map>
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
    std::string pmx1, pmx2;  // the cut points the runs used, "auto" where they differ, "-" for a solver
    std::size_t runs = 0;   // ok runs, whose values the summaries hold
    std::size_t allRuns = 0;
    // Runs that are not ok, by status, and ok runs whose claimed Cmax is
    // not their own.
    std::size_t failed = 0, timeout = 0, invalid = 0, mismatch = 0;
    Summary ga, hybrid;  // ga: the genetic best's RPD, or the solver's; hybrid: built-in runs only
    // The 95 % bootstrap confidence interval of the mean of ga (percentile
    // method, 10 000 resamples from a stream seeded by the master seed and
    // the row's configuration and n); NaN without runs.
    double gaCiLow = NAN, gaCiHigh = NAN;
    double gaSuccess = 0, hybridSuccess = 0, timeMean = 0;
    // Vargha and Delaney's A12 against the best configuration over the runs
    // of the same group (this n, or every n): the probability that a run of
    // the best has a lower RPD than a run of this one, ties counting one
    // half; with its magnitude word.
    std::optional<double> a12;
    std::string a12Magnitude;
    // Only on the rows over every n:
    std::optional<int> rank;
    std::optional<double> meanRank, wilcoxonP, wilcoxonHolm;
};

// Nemenyi's all-pairs test after Friedman's: configurations whose mean ranks
// differ by at least CD = q_alpha sqrt(k (k + 1) / (6 N)) differ.
struct NemenyiResult {
    bool defined = false;  // at least two configurations and one block
    double alpha = 0.05;
    int k = 0;
    std::size_t blocks = 0;   // N
    double qAlpha = NAN;      // the studentized range's quantile (infinite df) divided by sqrt(2)
    double cd = NAN;
    double cd10 = NAN;        // the same at alpha = 0.10
    // p[i][j] of the pair, configurations in the file's order.
    std::vector<std::vector<double>> p;
};

struct Report {
    StoredExperiment experiment;
    std::size_t instances = 0, instancesWithoutOptimum = 0, runs = 0, expectedRuns = 0;
    std::vector<int> ns;           // the job counts present
    std::vector<ConfigRow> rows;   // per configuration (per n first where several), in the file's order
    std::vector<std::string> configurations;  // ids in the file's order
    std::vector<double> meanRanks;            // of each, in that order (empty without blocks)
    std::size_t blocks = 0;        // instances in the Friedman test (all configurations run on them)
    TestResult friedman;
    NemenyiResult nemenyi;
    std::string best;              // the configuration ranked first
    std::string bestReason;        // why, in words
    // Said when the instances are too few for any test to reach p < 0.05.
    std::string smallSampleWarning;
    // Instances on which a configuration had a run that was not ok, where
    // it got that instance's worst rank.
    std::size_t worstRanked = 0;
    std::vector<SkippedConfiguration> skipped;
    // The mean RPD per instance (in the store's order) and configuration
    // (by its index), only where it ran; infinity where a run was not ok.
    std::vector<std::string> instanceIds;
    std::vector<std::map<std::size_t, double>> perInstance;
};

enum class ReportFormat { Text, Markdown, Latex };

// A table of the report: cells with their texts, in groups of rows (one
// per n, say), each column knowing whether lower or higher values are
// better, so that the best cell of each column in each group can be marked.
struct ReportCell {
    std::string text;
    double value = NAN;  // what the best is chosen by; NaN: never marked
    // What the cell sorts by where its text is not one number ("5/6" runs
    // by the ok runs, an interval by its lower end); NaN: by the text.
    double key = NAN;
    double sortKey() const { return std::isnan(value) ? key : value; }
};
struct ReportColumn {
    std::string title;
    int better = 0;  // -1: lower is better, +1: higher, 0: not marked
    bool right = true;
};
struct ReportGroup {
    std::string title;  // empty: no title line
    std::string n;      // the rows' ConfigRow::n
    std::vector<std::vector<ReportCell>> rows;
};
struct ReportTable {
    std::vector<ReportColumn> columns;
    std::vector<ReportGroup> groups;
    bool bestPerRow = false;  // the best cell of each row, not of each column
};
// The report's table of every configuration, per n where there are
// several: the cells every format of the report prints.
ReportTable configurationTable(const Report& r);
// Which cells are the best of their column within their group (or of
// their row): [group][row][column].
std::vector<std::vector<std::vector<bool>>> bestCells(const ReportTable& t);

Report buildReport(const Store& store);
// The report in one format; with perInstance, also the table of mean RPD
// per instance and configuration.
std::string reportText(const Report& r, ReportFormat format = ReportFormat::Text, bool perInstance = false);
void writeReportCsv(const Report& r, const std::string& path);

// A number with three significant digits, as every table prints it: "0" for
// zero, a scientific form below 0.001 ("1.70e-05"), "NA" for a not-a-number.
std::string significant(double x);

void writeRunsCsv(const Store& store, const std::string& path);
// Every instance into DIR/ID.txt (created as needed), in the instance file
// format with the source and the optimum in comment lines. Returns the
// files written.
std::vector<std::string> exportInstances(const Store& store, const std::string& dir);
void writeTracesCsv(const Store& store, const std::string& path);

}  // namespace learnsched::lab
