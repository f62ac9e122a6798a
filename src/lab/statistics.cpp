#include "lab/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

namespace learnsched::lab {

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
    s.median = v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
    s.best = v.front();
    s.worst = v.back();
    if (v.size() > 1) {
        double ss = 0;
        for (double x : v) ss += (x - s.mean) * (x - s.mean);
        s.sd = std::sqrt(ss / static_cast<double>(v.size() - 1));
    }
    return s;
}

std::vector<double> averageRanks(const std::vector<double>& values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
        const double r = (static_cast<double>(i) + static_cast<double>(j)) / 2 + 1;
        for (std::size_t k = i; k <= j; ++k) ranks[order[k]] = r;
        i = j + 1;
    }
    return ranks;
}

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
            if (t > 1) ties += t * (t * t - 1);
            i = j + 1;
        }
    }
    const double c = 1 - ties / (k * (k * k - 1) * n);
    if (!(c > 0)) return res;  // every block tied throughout
    double ssbn = 0;
    for (double s : colSum) ssbn += s * s;
    res.statistic = (12.0 / (k * n * (k + 1)) * ssbn - 3 * n * (k + 1)) / c;
    boost::math::chi_squared dist(k - 1);
    res.p = boost::math::cdf(boost::math::complement(dist, std::max(res.statistic, 0.0)));
    res.defined = true;
    return res;
}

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
    for (std::size_t i = 0; i < d.size(); ++i) (d[i] > 0 ? rPlus : rMinus) += r[i];
    res.statistic = std::min(rPlus, rMinus);
    const std::size_t count = d.size();
    if (exact) {
        // The distribution of the positive rank sum, built one rank at a
        // time; a tied (fractional) sum is taken down to its whole part.
        std::vector<double> pmf{1.0};
        for (std::size_t k = 1; k <= count; ++k) {
            std::vector<double> next(k * (k + 1) / 2 + 1, 0.0);
            const std::size_t m = pmf.size();
            for (std::size_t i = 0; i < m; ++i) next[i] = pmf[i] * 0.5;
            for (std::size_t i = 0; i < m; ++i) next[next.size() - m + i] += pmf[i] * 0.5;
            pmf.swap(next);
        }
        const auto rp = static_cast<std::size_t>(rPlus);
        if (rp == (pmf.size() - 1) / 2) {
            res.p = 1.0;
        } else {
            double less = 0, greater = 0;
            for (std::size_t i = 0; i <= rp; ++i) less += pmf[i];
            for (std::size_t i = rp; i < pmf.size(); ++i) greater += pmf[i];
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

}  // namespace learnsched::lab
