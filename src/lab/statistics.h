// The statistics of the report: summaries, ranks, the Friedman test with
// blocks and the Wilcoxon signed-rank test, as the usual statistical
// packages compute them by default, and Holm's step-down correction.
#pragma once

#include <vector>

namespace learnsched::lab {

struct Summary {
    std::size_t count = 0;
    double mean = 0, median = 0, best = 0, worst = 0, sd = 0;  // sd with n - 1; 0 for one value
};
Summary summarize(std::vector<double> values);

// Ranks 1..n, ties sharing the mean of their ranks.
std::vector<double> averageRanks(const std::vector<double>& values);

struct TestResult {
    double statistic = 0, p = 1;
    bool defined = false;  // false when the data leave the test without meaning
};

// Friedman's test: data[block][treatment], every block complete; ranks
// within blocks with ties averaged and the tie correction applied; p from
// the chi-squared distribution with treatments - 1 degrees of freedom.
TestResult friedmanTest(const std::vector<std::vector<double>>& data);
// The mean rank of every treatment over the blocks.
std::vector<double> friedmanMeanRanks(const std::vector<std::vector<double>>& data);

// The two-sided Wilcoxon signed-rank test of the differences x - y: up to
// 50 pairs without a zero difference the exact distribution (ties or not),
// else zero differences dropped and the normal approximation with the tie
// correction and no continuity correction. The statistic is the smaller of
// the two rank sums.
TestResult wilcoxonTest(const std::vector<double>& x, const std::vector<double>& y);

// Holm's adjusted p-values, in the order given, each at most 1.
std::vector<double> holm(const std::vector<double>& p);

}  // namespace learnsched::lab
