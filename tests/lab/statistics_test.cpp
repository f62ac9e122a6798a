#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lab/seeds.h"
#include "lab/statistics.h"

using namespace learnsched::lab;

namespace {

// Runs a Python snippet with SciPy (Debian's interpreter) and returns its
// standard output.
std::string python(const std::string& code)
{
    const std::string path = "/tmp/lab-stats-" + std::to_string(::getpid()) + ".py";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
    FILE* p = ::popen(("/usr/bin/python3 -W ignore " + path).c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(::pclose(p), 0) << out;
    std::remove(path.c_str());
    return out;
}

std::string list(const std::vector<double>& v)
{
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (double x : v) s << x << ",";
    s << "]";
    return s.str();
}

// Values on a coarse grid, so that ties and zero differences occur.
std::vector<double> sample(std::uint64_t seed, std::size_t n, double step, int levels, double shift = 0)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
        seed = splitMix64(seed);
        v.push_back(static_cast<double>(seed % static_cast<std::uint64_t>(levels)) * step + shift);
    }
    return v;
}

}  // namespace

TEST(Statistics, FriedmanAgreesWithScipy)
{
    struct Case {
        std::size_t blocks, treatments;
        int levels;  // few levels: many ties
    };
    const Case cases[] = {{3, 3, 1000}, {5, 4, 3}, {10, 8, 1000}, {10, 8, 4}, {30, 5, 6}, {4, 3, 2}, {60, 12, 50}};
    std::string code = "from scipy.stats import friedmanchisquare\n";
    std::vector<std::vector<std::vector<double>>> datasets;
    std::uint64_t seed = 1;
    for (const auto& c : cases) {
        std::vector<std::vector<double>> data;
        for (std::size_t b = 0; b < c.blocks; ++b) data.push_back(sample(++seed, c.treatments, 0.25, c.levels));
        // One treatment clearly better, so that p-values spread.
        for (auto& b : data) b[0] -= 0.1;
        code += "cols = [";
        for (std::size_t t = 0; t < c.treatments; ++t) {
            std::vector<double> col;
            for (const auto& b : data) col.push_back(b[t]);
            code += list(col) + ",";
        }
        code += "]\nr = friedmanchisquare(*cols)\nprint(repr(float(r.statistic)), repr(float(r.pvalue)))\n";
        datasets.push_back(data);
    }
    std::istringstream out(python(code));
    for (std::size_t i = 0; i < datasets.size(); ++i) {
        double stat = 0, p = 0;
        ASSERT_TRUE(out >> stat >> p) << "case " << i;
        const TestResult r = friedmanTest(datasets[i]);
        ASSERT_TRUE(r.defined);
        EXPECT_NEAR(r.statistic, stat, 1e-6 * std::max(1.0, std::fabs(stat))) << "case " << i;
        EXPECT_NEAR(r.p, p, 1e-6) << "case " << i;
    }
}

TEST(Statistics, WilcoxonAgreesWithScipy)
{
    struct Case {
        std::size_t n;
        double step;
        int levels;
        double shift;
    };
    // Exact without ties; exact with ties; zero differences (normal
    // approximation after dropping them); beyond 50 pairs with and without
    // ties; tiny samples; a centred statistic.
    const Case cases[] = {{8, 0.001, 100000, 0.0}, {12, 0.5, 5, 0.3},   {10, 1, 3, 0},   {25, 0.25, 4, 0.1},
                          {50, 0.001, 1000000, 0.05}, {51, 0.001, 1000000, 0.05}, {80, 0.5, 6, 0.2},
                          {200, 0.01, 300, 0.02}, {5, 0.1, 1000, 0.0}, {6, 1, 2, 0.5}, {3, 1, 1000, 0}};
    std::string code = "from scipy.stats import wilcoxon\n";
    std::vector<std::pair<std::vector<double>, std::vector<double>>> pairs;
    std::uint64_t seed = 77;
    for (const auto& c : cases) {
        auto x = sample(++seed, c.n, c.step, c.levels, c.shift);
        auto y = sample(++seed, c.n, c.step, c.levels);
        code += "r = wilcoxon(" + list(x) + "," + list(y) + ")\nprint(repr(float(r.statistic)), repr(float(r.pvalue)))\n";
        pairs.emplace_back(std::move(x), std::move(y));
    }
    std::istringstream out(python(code));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        double stat = 0, p = 0;
        ASSERT_TRUE(out >> stat >> p) << "case " << i;
        const TestResult r = wilcoxonTest(pairs[i].first, pairs[i].second);
        ASSERT_TRUE(r.defined);
        EXPECT_NEAR(r.statistic, stat, 1e-9) << "case " << i;
        EXPECT_NEAR(r.p, p, 1e-6) << "case " << i;
    }
}

TEST(Statistics, SummariesRanksAndHolm)
{
    const Summary s = summarize({3, 1, 2, 10});
    EXPECT_EQ(s.count, 4u);
    EXPECT_DOUBLE_EQ(s.mean, 4);
    EXPECT_DOUBLE_EQ(s.median, 2.5);
    EXPECT_DOUBLE_EQ(s.best, 1);
    EXPECT_DOUBLE_EQ(s.worst, 10);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(50.0 / 3));
    EXPECT_EQ(summarize({7}).sd, 0);
    EXPECT_EQ(averageRanks({5, 1, 5, 0}), (std::vector<double>{3.5, 2, 3.5, 1}));
    // Holm: sorted 0.01, 0.02, 0.04 times 3, 2, 1, kept monotone and at most 1.
    const auto h = holm({0.04, 0.01, 0.02, 0.9});
    EXPECT_DOUBLE_EQ(h[1], 0.04);
    EXPECT_DOUBLE_EQ(h[2], 0.06);
    EXPECT_DOUBLE_EQ(h[0], 0.08);
    EXPECT_DOUBLE_EQ(h[3], 0.9);
    EXPECT_EQ(holm({0.5, 0.6}), (std::vector<double>{1.0, 1.0}));
    // All pairs equal leave the test undefined rather than invented.
    EXPECT_FALSE(wilcoxonTest({1, 2, 3}, {1, 2, 3}).defined);
    EXPECT_FALSE(friedmanTest({{1, 1, 1}, {2, 2, 2}}).defined);
}
