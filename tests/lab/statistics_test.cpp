/*
 * Checks statistical functions against SciPy, an independent Python program and hand-worked
 * values. The comparison tests build one Python script as text with the inputs written into it,
 * run it once, then read its printed numbers back while looping over the same cases. The printing
 * and reading loops must therefore visit cases in the same order, since nothing in the output
 * names a case. Inputs come from seeded SplitMix64 draws, so each run of the tests sees the same
 * data.
 */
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
    // The process id keeps test processes running at the same time from overwriting each other's
    // script. Within one process the calls follow one another and each removes its file.
    const std::string path = "/tmp/lab-stats-" + std::to_string(::getpid()) + ".py";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(code.c_str(), f);
    // Closing flushes the buffered text; the interpreter started next could otherwise read a
    // truncated script.
    std::fclose(f);
    FILE* p = ::popen(("/usr/bin/python3 -W ignore " + path).c_str(), "r");
    std::string out;
    // A longer line arrives in several pieces, which the appending below joins again, so the
    // buffer size sets no limit on the output.
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // A Python exception gives a nonzero exit status and fails here. This is EXPECT because the
    // fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_EQ(::pclose(p), 0) << out;
    std::remove(path.c_str());
    return out;
}

std::string list(const std::vector<double>& v)
{
    std::ostringstream s;
    // Seventeen significant digits bring a double back exactly, so Python sees the same ties and
    // differences as the C++ code.
    s.precision(17);
    s << "[";
    // Python accepts the comma left after the last element.
    for (double x : v) s << x << ",";
    s << "]";
    return s.str();
}

// Values on a coarse grid, so that ties and zero differences occur.
std::vector<double> sample(std::uint64_t seed, std::size_t n, double step, int levels, double shift = 0)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
        // Each output is the next input. With levels 4 and step 0.25 the values are 0, 0.25, 0.5
        // and 0.75, plus the shift; levels must be positive because it is the divisor.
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
    // In {10, 8, 4} every block has ties: the seven treatments left unshifted share four possible
    // values.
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
        // The data are held by block, but SciPy takes one sequence per treatment, so the table is
        // transposed here.
        for (std::size_t t = 0; t < c.treatments; ++t) {
            std::vector<double> col;
            for (const auto& b : data) col.push_back(b[t]);
            code += list(col) + ",";
        }
        // float() drops the NumPy type, so repr prints a bare number in full precision that the
        // stream below can parse.
        code += "]\nr = friedmanchisquare(*cols)\nprint(repr(float(r.statistic)), repr(float(r.pvalue)))\n";
        datasets.push_back(data);
    }
    std::istringstream out(python(code));
    for (std::size_t i = 0; i < datasets.size(); ++i) {
        double stat = 0, p = 0;
        ASSERT_TRUE(out >> stat >> p) << "case " << i;
        const TestResult r = friedmanTest(datasets[i]);
        ASSERT_TRUE(r.defined);
        // The tolerance is relative above 1 and absolute below: a statistic of 40 may differ by
        // 4e-5, one of 0.2 by 1e-6.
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
        // Only x is shifted. With step 1, two levels and shift 0.5 the differences are -0.5, 0.5
        // or 1.5, so none is zero but many sizes tie.
        auto x = sample(++seed, c.n, c.step, c.levels, c.shift);
        auto y = sample(++seed, c.n, c.step, c.levels);
        code += "r = wilcoxon(" + list(x) + "," + list(y) + ")\nprint(repr(float(r.statistic)), repr(float(r.pvalue)))\n";
        // The vectors are moved from here, so their text must already be in the script.
        pairs.emplace_back(std::move(x), std::move(y));
    }
    std::istringstream out(python(code));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        double stat = 0, p = 0;
        ASSERT_TRUE(out >> stat >> p) << "case " << i;
        const TestResult r = wilcoxonTest(pairs[i].first, pairs[i].second);
        ASSERT_TRUE(r.defined);
        // Rank sums are multiples of 0.5 even with ties, so this tolerance demands the same value.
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
    // Smaller is better: best is the minimum and worst the maximum.
    EXPECT_DOUBLE_EQ(s.best, 1);
    EXPECT_DOUBLE_EQ(s.worst, 10);
    // The squared deviations from 4 are 1, 9, 4 and 36, together 50, divided by n - 1 = 3.
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(50.0 / 3));
    EXPECT_EQ(summarize({7}).sd, 0);
    // The two fives would take ranks 3 and 4, so each gets 3.5. Ranks come back in input order.
    EXPECT_EQ(averageRanks({5, 1, 5, 0}), (std::vector<double>{3.5, 2, 3.5, 1}));
    // Holm: sorted 0.01, 0.02, 0.04 times 3, 2, 1, kept monotone and at most 1.
    const auto h = holm({0.04, 0.01, 0.02, 0.9});
    // The four values are multiplied by 4, 3, 2 and 1 in ascending order: 0.01 gives 0.04, 0.02
    // gives 0.06, 0.04 gives 0.08 and 0.9 stays. Results keep the input order.
    EXPECT_DOUBLE_EQ(h[1], 0.04);
    EXPECT_DOUBLE_EQ(h[2], 0.06);
    EXPECT_DOUBLE_EQ(h[0], 0.08);
    EXPECT_DOUBLE_EQ(h[3], 0.9);
    // 0.5 times 2 is 1.0, and 0.6 times 1 is raised to 1.0 so that it does not fall below its
    // predecessor.
    EXPECT_EQ(holm({0.5, 0.6}), (std::vector<double>{1.0, 1.0}));
    // All pairs equal leave the test undefined rather than invented.
    EXPECT_FALSE(wilcoxonTest({1, 2, 3}, {1, 2, 3}).defined);
    EXPECT_FALSE(friedmanTest({{1, 1, 1}, {2, 2, 2}}).defined);
}

// Nemenyi's q_alpha and the all-pairs p-values against SciPy's studentized
// range distribution with infinite degrees of freedom, k from 2 to 100.
TEST(Statistics, StudentizedRangeAndNemenyiAgreeWithScipy)
{
    const int ks[] = {2, 3, 4, 5, 8, 12, 16, 30, 100};
    std::string code = "import numpy as np\nfrom scipy.stats import studentized_range as sr\n";
    for (int k : ks) {
        // SciPy takes the lower-tail probability, 0.95, where studentizedRangeQuantile takes the
        // upper tail, 0.05.
        code += "print(repr(float(sr.ppf(0.95, " + std::to_string(k) + ", np.inf) / np.sqrt(2))), repr(float(sr.ppf(0.90, " +
                std::to_string(k) + ", np.inf) / np.sqrt(2))))\n";
        for (double d : {0.3, 1.0, 2.5})
            code += "print(repr(float(sr.sf(np.sqrt(2) * " + std::to_string(d) + " / np.sqrt(" + std::to_string(k) +
                    " * " + std::to_string(k + 1) + " / (6 * 20)), " + std::to_string(k) + ", np.inf))))\n";
    }
    std::istringstream out(python(code));
    for (int k : ks) {
        double q05 = 0, q10 = 0;
        out >> q05 >> q10;
        EXPECT_NEAR(studentizedRangeQuantile(0.05, k) / std::sqrt(2.0), q05, 1e-6) << "k=" << k;
        EXPECT_NEAR(studentizedRangeQuantile(0.10, k) / std::sqrt(2.0), q10, 1e-6) << "k=" << k;
        // The standard error of a mean rank difference over 20 blocks. For k = 5 it is sqrt(30 /
        // 120) = 0.5, so d = 1.0 lies two standard errors out.
        const double se = std::sqrt(k * (k + 1) / (6.0 * 20));
        EXPECT_NEAR(nemenyiCriticalDifference(k, 20, 0.05), q05 * se, 1e-6) << "k=" << k;
        for (double d : {0.3, 1.0, 2.5}) {
            double p = 0;
            out >> p;
            EXPECT_NEAR(nemenyiP(d, k, 20), p, 1e-6) << "k=" << k << " d=" << d;
        }
    }
    // A difference of exactly CD is significant at exactly alpha.
    EXPECT_NEAR(nemenyiP(nemenyiCriticalDifference(7, 12, 0.05), 7, 12), 0.05, 1e-9);
}

// A12 and the bootstrap interval recomputed by an independent Python
// program, which draws the same resamples from the same SplitMix64 stream.
TEST(Statistics, EffectSizeAndBootstrapAgreeWithPython)
{
    // The second sample has a single value, so every resample mean equals it and the interval has
    // no width.
    const std::vector<std::vector<double>> xs = {sample(5, 40, 0.01, 7), sample(6, 1, 0.5, 3), sample(7, 80, 0.001, 1000)};
    const std::vector<std::vector<double>> ys = {sample(8, 25, 0.01, 7, 0.005), sample(9, 3, 0.5, 3), xs[2]};
    // A resample index is the draw modulo n, and masking with M gives Python's unbounded integers
    // 64-bit wraparound. The number of resamples, the draw order and the percentile rule must all
    // match bootstrapMeanInterval, or the ends drift apart.
    std::string code = R"(import numpy as np
M = (1 << 64) - 1
def split(x):
    z = (x + 0x9E3779B97F4A7C15) & M
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)
def boot(v, seed, B=10000):
    s, n, means = seed, len(v), []
    for _ in range(B):
        t = 0.0
        for _ in range(n):
            t += v[split(s) % n]
            s = (s + 0x9E3779B97F4A7C15) & M
        means.append(t / n)
    return np.percentile(means, 2.5), np.percentile(means, 97.5)
def a12(x, y):
    return sum((a < b) + 0.5 * (a == b) for a in x for b in y) / (len(x) * len(y))
)";
    for (std::size_t i = 0; i < xs.size(); ++i)
        code += "lo, hi = boot(" + list(xs[i]) + ", " + std::to_string(1000 + i) + ")\nprint(repr(float(a12(" +
                list(xs[i]) + ", " + list(ys[i]) + "))), repr(float(lo)), repr(float(hi)))\n";
    std::istringstream out(python(code));
    for (std::size_t i = 0; i < xs.size(); ++i) {
        double a = 0, lo = 0, hi = 0;
        out >> a >> lo >> hi;
        EXPECT_NEAR(varghaDelaneyA12(xs[i], ys[i]), a, 1e-12) << i;
        const Interval ci = bootstrapMeanInterval(xs[i], 1000 + i);
        EXPECT_NEAR(ci.low, lo, 1e-9) << i;
        EXPECT_NEAR(ci.high, hi, 1e-9) << i;
    }
    // Comparing a sample with itself, each smaller pair has a mirrored larger one and ties count
    // half, which gives 0.5.
    EXPECT_DOUBLE_EQ(varghaDelaneyA12(xs[2], ys[2]), 0.5);
    struct Magnitude {
        double a12;
        const char* word;
    };
    // Only the distance from 0.5 matters: 0.35 lies 0.15 away and is medium, 0.37 lies 0.13 away
    // and is small. The values 0.56 and 0.71 already belong to the higher class.
    for (const auto& m : {Magnitude{0.5, "negligible"}, Magnitude{0.4401, "negligible"}, Magnitude{0.56, "small"},
                          Magnitude{0.35, "medium"}, Magnitude{0.37, "small"}, Magnitude{0.71, "large"}, Magnitude{0.0, "large"}})
        EXPECT_STREQ(a12Magnitude(m.a12), m.word) << m.a12;
}
