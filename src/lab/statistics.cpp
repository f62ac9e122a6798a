/*
 * Turns lists of measured values into the figures of a comparison: summaries, rank tests with
 * p-values, an adjustment for many tests, a resampled interval of the mean, an effect size and the
 * distribution behind Nemenyi's test. The functions share no state and build on one another:
 * averageRanks serves the Friedman and Wilcoxon tests, quantile serves the summary and the
 * bootstrap, and rangeIntegral serves the studentized range functions, on which the Nemenyi ones
 * rest. Smaller values count as better in the summary and in A12. Input too small for an answer
 * returns a fixed value, such as an undefined TestResult or NAN.
 */
#include "lab/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/roots.hpp>

#include "lab/seeds.h"

namespace learnsched::lab {

// Sorts its own copy, so the caller's order stays. An empty list gives the all-zero Summary, so
// look at count before the other fields.
Summary summarize(std::vector<double> v)
{
    Summary s;
    s.count = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    const std::size_t h = v.size() / 2;
    // For 4 values h is 2 and the median is the mean of v[1] and v[2]; for 5 values it is v[2]
    // itself.
    s.median = v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
    s.best = v.front();
    s.worst = v.back();
    s.q1 = quantile(v, 0.25);
    s.q3 = quantile(v, 0.75);
    // A single value would divide by zero below, so its sd stays 0.
    if (v.size() > 1) {
        double ss = 0;
        for (double x : v) ss += (x - s.mean) * (x - s.mean);
        s.sd = std::sqrt(ss / static_cast<double>(v.size() - 1));
    }
    return s;
}

// Sorts positions, not values, so each rank can be written back at its value's own place. For {3,
// 1, 3} the order is 1, 0, 2 and the ranks are {2.5, 1, 2.5}.
std::vector<double> averageRanks(const std::vector<double>& values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
        // i and j are the first and last zero-based positions of a tied group; their mean plus 1
        // is the shared rank, so positions 1 and 2 give 2.5.
        const double r = (static_cast<double>(i) + static_cast<double>(j)) / 2 + 1;
        for (std::size_t k = i; k <= j; ++k) ranks[order[k]] = r;
        i = j + 1;
    }
    return ranks;
}

// The first block sets the number of treatments, so no later block may be longer.
std::vector<double> friedmanMeanRanks(const std::vector<std::vector<double>>& data)
{
    if (data.empty()) return {};
    std::vector<double> sum(data[0].size(), 0.0);
    for (const auto& block : data) {
        const auto r = averageRanks(block);
        for (std::size_t j = 0; j < r.size(); ++j) sum[j] += r[j];
    }
    for (double& s : sum) s /= static_cast<double>(data.size());
    return sum;
}

TestResult friedmanTest(const std::vector<std::vector<double>>& data)
{
    TestResult res;
    const double n = static_cast<double>(data.size());
    if (data.empty() || data[0].size() < 2) return res;
    const double k = static_cast<double>(data[0].size());
    std::vector<double> colSum(data[0].size(), 0.0);
    double ties = 0;
    for (const auto& block : data) {
        const auto r = averageRanks(block);
        for (std::size_t j = 0; j < r.size(); ++j) colSum[j] += r[j];
        auto sorted = block;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size();) {
            std::size_t j = i;
            while (j + 1 < sorted.size() && sorted[j + 1] == sorted[i]) ++j;
            const double t = static_cast<double>(j - i + 1);
            // A group of t equal values adds t^3 - t: a pair adds 6, a triple 24.
            if (t > 1) ties += t * (t * t - 1);
            i = j + 1;
        }
    }
    // Without ties c is 1 and changes nothing. One block of three equal values gives 1 - 24 / (3 *
    // 8 * 1) = 0, and the division by c below would fail.
    const double c = 1 - ties / (k * (k * k - 1) * n);
    if (!(c > 0)) return res;  // every block tied throughout
    double ssbn = 0;
    for (double s : colSum) ssbn += s * s;
    // Two blocks both ranked 1, 2, 3 have rank sums 2, 4, 6, so ssbn is 56 and the statistic 0.5 *
    // 56 - 24 = 4.
    res.statistic = (12.0 / (k * n * (k + 1)) * ssbn - 3 * n * (k + 1)) / c;
    boost::math::chi_squared dist(k - 1);
    // Rounding can take a statistic of 0 slightly below it, which the distribution does not
    // accept. The complement keeps digits that 1 - cdf would lose for a small p.
    res.p = boost::math::cdf(boost::math::complement(dist, std::max(res.statistic, 0.0)));
    res.defined = true;
    return res;
}

// Pairs the values by position and ignores the tail of the longer list. Without pairs, or with
// none but equal ones, the result stays undefined with p = 1.
TestResult wilcoxonTest(const std::vector<double>& x, const std::vector<double>& y)
{
    TestResult res;
    std::vector<double> d;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) d.push_back(x[i] - y[i]);
    if (d.empty()) return res;
    const bool anyZero = std::any_of(d.begin(), d.end(), [](double v) { return v == 0; });
    const bool exact = d.size() <= 50 && !anyZero;
    if (!exact) {
        std::erase_if(d, [](double v) { return v == 0; });
        if (d.empty()) return res;  // every pair equal: nothing to test
    }
    std::vector<double> absd(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) absd[i] = std::fabs(d[i]);
    const auto r = averageRanks(absd);
    double rPlus = 0, rMinus = 0;
    // No zero difference is left at this point: the exact branch requires that, the other has
    // erased them. So whatever is not positive is negative.
    for (std::size_t i = 0; i < d.size(); ++i) (d[i] > 0 ? rPlus : rMinus) += r[i];
    res.statistic = std::min(rPlus, rMinus);
    const std::size_t count = d.size();
    if (exact) {
        // The distribution of the positive rank sum, built one rank at a
        // time; a tied (fractional) sum is taken down to its whole part.
        std::vector<double> pmf{1.0};
        // After step k, pmf[s] is the chance that the positive ones among the ranks 1..k sum to s,
        // each sign being equally likely. After k = 2 the sums 0, 1, 2 and 3 have 0.25 each.
        for (std::size_t k = 1; k <= count; ++k) {
            std::vector<double> next(k * (k + 1) / 2 + 1, 0.0);
            const std::size_t m = pmf.size();
            for (std::size_t i = 0; i < m; ++i) next[i] = pmf[i] * 0.5;
            // The offset next.size() - m equals k: the same sums again, with rank k counted as
            // positive.
            for (std::size_t i = 0; i < m; ++i) next[next.size() - m + i] += pmf[i] * 0.5;
            pmf.swap(next);
        }
        const auto rp = static_cast<std::size_t>(rPlus);
        // For three pairs the sums run from 0 to 6, and a sum of 3, the middle, gives p = 1.
        if (rp == (pmf.size() - 1) / 2) {
            res.p = 1.0;
        } else {
            double less = 0, greater = 0;
            for (std::size_t i = 0; i <= rp; ++i) less += pmf[i];
            for (std::size_t i = rp; i < pmf.size(); ++i) greater += pmf[i];
            // Both tails include rp itself, so twice the smaller may pass 1 and is clamped. Five
            // positive differences give rPlus = 15, a tail of 1/32 and p = 0.0625.
            res.p = std::clamp(2 * std::min(less, greater), 0.0, 1.0);
        }
    } else {
        const double n = static_cast<double>(count);
        const double mn = n * (n + 1) * 0.25;
        double se = n * (n + 1) * (2 * n + 1);
        auto sorted = r;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size();) {
            std::size_t j = i;
            while (j + 1 < sorted.size() && sorted[j + 1] == sorted[i]) ++j;
            const double t = static_cast<double>(j - i + 1);
            // Ties narrow the spread of the rank sum: each tied group takes half of t^3 - t off
            // before the division by 24.
            if (t > 1) se -= 0.5 * t * (t * t - 1);
            i = j + 1;
        }
        se = std::sqrt(se / 24);
        const double z = (res.statistic - mn) / se;
        boost::math::normal norm;
        res.p = 2 * boost::math::cdf(boost::math::complement(norm, std::fabs(z)));
    }
    res.defined = true;
    return res;
}

// For p = {0.01, 0.04, 0.03} the products in ascending order are 0.03, 0.06 and 0.04; the running
// maximum lifts the last to 0.06, so a larger p never gets a smaller adjusted value.
std::vector<double> holm(const std::vector<double>& p)
{
    const std::size_t m = p.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adj(m);
    double running = 0;
    for (std::size_t i = 0; i < m; ++i) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - i) * p[order[i]]));
        adj[order[i]] = running;
    }
    return adj;
}

// q has to lie in 0..1, or the index leaves the list. For 1, 2, 3, 4 and q = 0.25, h is 0.75 and
// the result 1 + 0.75 * (2 - 1) = 1.75.
double quantile(std::vector<double> v, double q)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double h = (static_cast<double>(v.size()) - 1) * q;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    // For q = 1 or a single value lo is already the last index, and hi must not pass it.
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

Interval bootstrapMeanInterval(const std::vector<double>& values, std::uint64_t seed, int resamples, double level)
{
    Interval out;
    if (values.empty() || resamples < 1) return out;
    const std::uint64_t n = values.size();
    std::vector<double> means;
    means.reserve(static_cast<std::size_t>(resamples));
    // SplitMix64 as a stream: the state moves by the golden gamma, each
    // output is the state's finaliser (the same steps as splitMix64).
    std::uint64_t state = seed;
    for (int b = 0; b < resamples; ++b) {
        double sum = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            // The output is taken before the state moves, so the first draw comes from the seed
            // itself. Another order of draws would change the interval that a given seed yields.
            const std::uint64_t z = splitMix64(state);
            state += 0x9E3779B97F4A7C15ull;
            sum += values[static_cast<std::size_t>(z % n)];
        }
        means.push_back(sum / static_cast<double>(n));
    }
    out.low = quantile(means, (1 - level) / 2);
    out.high = quantile(means, (1 + level) / 2);
    return out;
}

double varghaDelaneyA12(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.empty() || y.empty()) return NAN;
    // Counted from both sides sorted: for each x, the y above it and equal.
    std::vector<double> ys = y;
    std::sort(ys.begin(), ys.end());
    double wins = 0;
    for (double v : x) {
        const auto lower = std::lower_bound(ys.begin(), ys.end(), v);
        const auto upper = std::upper_bound(ys.begin(), ys.end(), v);
        // For x = {1, 2} and y = {2, 3}, the 1 scores 2 and the 2 scores 1.5, so the result is 3.5
        // / 4 = 0.875.
        wins += static_cast<double>(ys.end() - upper) + 0.5 * static_cast<double>(upper - lower);
    }
    return wins / (static_cast<double>(x.size()) * static_cast<double>(y.size()));
}

const char* a12Magnitude(double a12)
{
    // Folds both directions onto 0.5..1, so 0.3 and 0.7 are both "medium".
    const double m = std::fabs(a12 - 0.5) + 0.5;
    // NAN fails each comparison below and would otherwise end as "large".
    if (std::isnan(m)) return "NA";
    if (m < 0.56) return "negligible";
    if (m < 0.64) return "small";
    if (m < 0.71) return "medium";
    return "large";
}

namespace {

// The integrand's two forms: P(Q <= q) integrates the chance that the
// other k - 1 of k normal values fall within q below the one at z; P(Q > q)
// its complement, k * integral of phi(z) (Phi(z)^(k-1) - (Phi(z) -
// Phi(z - q))^(k-1)) (the first term integrates to 1), written as
// (a - b) * sum of a^i b^(k-2-i) with a - b = Phi(z - q), so that it stays
// accurate where the probability is tiny.
double rangeIntegral(double q, int k, bool upper)
{
    const boost::math::normal normal;
    auto density = [&](double z) {
        const double phi = boost::math::pdf(normal, z);
        const double below = boost::math::cdf(normal, z - q);
        const double all = boost::math::cdf(normal, z);
        const double inside = all - below;
        if (!upper) return phi * std::pow(inside, k - 1);
        double sum = 0, a = 1;
        // `a` holds all^i at each turn. For k = 3 the sum is inside + all.
        for (int i = 0; i <= k - 2; ++i) {
            sum += a * std::pow(inside, k - 2 - i);
            a *= all;
        }
        return phi * below * sum;
    };
    // phi(z) is negligible outside [-9, 9 + q]; the breaks keep each piece smooth.
    double total = 0;
    const double lo = -9, hi = 9 + q;
    const int pieces = 16;
    for (int p = 0; p < pieces; ++p) {
        const double a = lo + (hi - lo) * p / pieces, b = lo + (hi - lo) * (p + 1) / pieces;
        total += boost::math::quadrature::gauss_kronrod<double, 31>::integrate(density, a, b, 10, 1e-14);
    }
    return static_cast<double>(k) * total;
}

}  // namespace

double studentizedRangeCdf(double q, int k)
{
    // Written as !(q > 0) so that a NAN q also ends here. The clamp takes off what the numerical
    // integration may add beyond 0..1.
    if (!(q > 0) || k < 2) return 0;
    return std::clamp(rangeIntegral(q, k, false), 0.0, 1.0);
}

double studentizedRangeSf(double q, int k)
{
    if (!(q > 0) || k < 2) return 1;
    return std::clamp(rangeIntegral(q, k, true), 0.0, 1.0);
}

double studentizedRangeQuantile(double alpha, int k)
{
    if (k < 2 || !(alpha > 0 && alpha < 1)) return NAN;
    auto f = [&](double q) { return studentizedRangeSf(q, k) - alpha; };
    // The upper quantiles lie well within (0, 20] for k up to several hundred.
    boost::uintmax_t iterations = 200;
    // The solver needs a sign change between the ends: near 0 the upper tail is about 1, above
    // alpha, and at 20 it has to be below alpha. `iterations` is the limit on entry.
    const auto [a, b] = boost::math::tools::toms748_solve(f, 1e-6, 20.0, boost::math::tools::eps_tolerance<double>(50),
                                                          iterations);
    return (a + b) / 2;
}

double nemenyiCriticalDifference(int k, std::size_t blocks, double alpha)
{
    if (k < 2 || blocks == 0) return NAN;
    const double q = studentizedRangeQuantile(alpha, k) / std::sqrt(2.0);
    // The division by sqrt(2) above fits the studentized range to a difference of two mean ranks.
    // For k = 3 and 10 blocks the root is sqrt(12 / 60) = 0.447.
    return q * std::sqrt(static_cast<double>(k) * (k + 1) / (6.0 * static_cast<double>(blocks)));
}

// The inverse of the critical difference: a difference equal to the one for alpha gives p = alpha.
// Its sign does not matter.
double nemenyiP(double meanRankDifference, int k, std::size_t blocks)
{
    if (k < 2 || blocks == 0) return NAN;
    const double se = std::sqrt(static_cast<double>(k) * (k + 1) / (6.0 * static_cast<double>(blocks)));
    return studentizedRangeSf(std::sqrt(2.0) * std::fabs(meanRankDifference) / se, k);
}

}  // namespace learnsched::lab
