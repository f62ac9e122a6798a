// The statistics of the report: summaries, ranks, the Friedman test with
// blocks and the Wilcoxon signed-rank test, as the usual statistical
// packages compute them by default, and Holm's step-down correction.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace learnsched::lab {

struct Summary {
    std::size_t count = 0;
    double mean = 0, median = 0, best = 0, worst = 0, sd = 0;  // sd with n - 1; 0 for one value
    double q1 = 0, q3 = 0;  // quartiles by linear interpolation (type 7)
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

// Quantile by linear interpolation between order statistics (the common
// default, type 7).
double quantile(std::vector<double> v, double q);

// The percentile-method bootstrap confidence interval of the mean: `resamples`
// resamples drawn with replacement by SplitMix64 from `seed` (index = output
// mod n), each mean summed in draw order; the interval's ends are the
// type-7 quantiles (1 - level) / 2 and (1 + level) / 2 of the means.
struct Interval {
    double low = NAN, high = NAN;
};
Interval bootstrapMeanInterval(const std::vector<double>& values, std::uint64_t seed, int resamples = 10000,
                               double level = 0.95);

// Vargha and Delaney's A12 of x against y: the probability that a value of x
// is below a value of y, ties counting one half. And its magnitude word for
// |A12 - 0.5| + 0.5: "negligible" < 0.56, "small" < 0.64, "medium" < 0.71,
// else "large".
double varghaDelaneyA12(const std::vector<double>& x, const std::vector<double>& y);
const char* a12Magnitude(double a12);

// The studentized range distribution of k means with infinite degrees of
// freedom: P(Q <= q) = k * integral of phi(z) (Phi(z) - Phi(z - q))^(k - 1).
double studentizedRangeCdf(double q, int k);
double studentizedRangeSf(double q, int k);  // 1 - cdf, computed as such for large q
// The q with P(Q > q) = alpha.
double studentizedRangeQuantile(double alpha, int k);

// Nemenyi's test for k treatments over n blocks: the critical difference of
// mean ranks at alpha, and the p-value of two mean ranks' difference.
double nemenyiCriticalDifference(int k, std::size_t blocks, double alpha);
double nemenyiP(double meanRankDifference, int k, std::size_t blocks);

}  // namespace learnsched::lab
