// The numbers behind the plots, from a small store of runs written by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "fake_run.h"
#include "lab/plot_data.h"
#include "lab/report.h"

using namespace learnsched;
using namespace learnsched::lab;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One built-in configuration (population 110, pool 21: ten pairs, twenty
// children a generation) and one external solver, on an instance of 6
// jobs (A) and one of 7 (B), two replications.
const char* const kDesign = R"([experiment]
name = "plots"
seed = 3
replications = 2
[[instances]]
count = 1
n = 6
preset = 1
seed = 1
[[instances]]
count = 1
n = 7
preset = 1
seed = 2
[parameters]
los = [110]
prodzicielska = [21]
lpokolen = [2]
[[solvers]]
name = "ext"
command = ["true"]
time_limit = 5.0
)";

class PlotDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = (std::filesystem::temp_directory_path() / ("lab-plots-" + std::to_string(::getpid()) + ".sqlite")).string();
        std::filesystem::remove(db_);
    }
    void TearDown() override { std::filesystem::remove(db_); }
    std::string db_;
};

RunOutcome builtIn(float cmax, std::vector<float> best, int n)
{
    RunOutcome o;
    o.cmax = o.gaCmax = o.heuristicCmax = o.hybridCmax = cmax;
    o.order = o.gaOrder = o.heuristicOrder = o.hybridOrder = lab::testing::identityOrder(n);
    for (std::size_t g = 0; g < best.size(); ++g) o.trace.push_back({static_cast<std::int32_t>(g), best[g], 0, best[g]});
    o.timeS = 0.1;
    return o;
}

RunOutcome external(float cmax, std::vector<TimePoint> trace, double seconds, int n)
{
    RunOutcome o;
    o.cmax = cmax;
    o.order = lab::testing::identityOrder(n);
    o.timeTrace = std::move(trace);
    o.timeS = seconds;
    return o;
}

}  // namespace

TEST_F(PlotDataTest, FinalRpdProgressAndRanksFollowFromTheRuns)
{
    const Experiment ex = parseExperiment(kDesign, "p.toml", ".");
    ASSERT_EQ(ex.configurations.size(), 2u);
    const std::string c1 = ex.configurations[0].id, ext = ex.configurations[1].id;
    Store store(db_, Store::Mode::Write);
    store.bindExperiment(ex, "p.toml");
    const std::string a = ex.instances[0].id, b = ex.instances[1].id;
    const float oa = lab::testing::fakeOptimum(ex.instances[0].jobs).cmax;
    const float ob = lab::testing::fakeOptimum(ex.instances[1].jobs).cmax;
    store.putOptimum(a, lab::testing::fakeOptimum(ex.instances[0].jobs));
    store.putOptimum(b, lab::testing::fakeOptimum(ex.instances[1].jobs));
    const float a1 = oa * 1.01f, a2 = oa * 1.02f, a3 = oa * 1.04f, b1 = ob * 1.03f;
    RunOutcome failed;
    failed.status = RunStatus::Failed;
    failed.timeS = 0.2;
    store.putRuns({
        // c1 on A: reaches C* at generation 1; ends 2 % above it.
        {a, c1, 0, 1, 2, 4, builtIn(oa, {a2, oa, oa}, 6), false},
        {a, c1, 1, 2, 2, 4, builtIn(a1, {a3, a2, a1}, 6), false},
        {b, c1, 0, 3, 2, 4, builtIn(ob, {b1, b1, ob}, 7), false},
        {b, c1, 1, 4, 2, 4, builtIn(ob, {ob, ob, ob}, 7), false},
        // ext on A: a trace that claims C* at 1 s (true: its order gives
        // it), and a run without trace points ending at 2 s 3 % above C*;
        // on B one run without a trace at C*, one failed.
        {a, ext, 0, 5, 0, 0, external(oa, {{0.5, a3}, {1.0, oa}}, 1.5, 6), false},
        {a, ext, 1, 6, 0, 0, external(oa * 1.03f, {}, 2.0, 6), false},
        {b, ext, 0, 7, 0, 0, external(ob, {}, 1.0, 7), false},
        {b, ext, 1, 8, 0, 0, failed, false},
    });
    const PlotData d = plotData(store);
    EXPECT_EQ(d.experiment, "plots");
    ASSERT_EQ(d.ns, (std::vector<int>{6, 7}));
    ASSERT_EQ(d.byN.size(), 2u);
    ASSERT_EQ(d.configurations.size(), 2u);
    EXPECT_TRUE(d.configurations[0].builtIn);
    EXPECT_FALSE(d.configurations[1].builtIn);
    EXPECT_TRUE(d.hasBuiltIn() && d.hasExternal());

    const auto r = [](float c, float o) { return rpd(c, o); };
    // Final RPD: ok runs only; every run counts in `runs`.
    const auto& extB = d.byN[1].series[1];
    EXPECT_EQ(extB.runs, 2u);
    EXPECT_EQ(extB.finalRpd, (std::vector<double>{0.0}));
    EXPECT_EQ(d.pooled.series[0].finalRpd, (std::vector<double>{0.0, r(a1, oa), 0.0, 0.0}));
    EXPECT_EQ(d.pooled.series[1].runs, 4u);

    // Built-in, n = 6: two runs, so every quartile interpolates between them.
    const Progress& pa = d.byN[0].series[0].progress;
    ASSERT_FALSE(pa.byTime());
    EXPECT_EQ(pa.generations, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(pa.evaluations, (std::vector<double>{110, 130, 150}));
    const double g0lo = r(a2, oa), g0hi = r(a3, oa);
    EXPECT_DOUBLE_EQ(pa.median[0], (g0lo + g0hi) / 2);
    EXPECT_DOUBLE_EQ(pa.q1[0], g0lo + 0.25 * (g0hi - g0lo));
    EXPECT_DOUBLE_EQ(pa.q3[2], 0.75 * r(a1, oa));
    EXPECT_EQ(pa.reached, (std::vector<double>{0, 0.5, 0.5}));
    // Every n together: four runs; reached at 0, 1, 2 by one, two, three.
    EXPECT_EQ(d.pooled.series[0].progress.reached, (std::vector<double>{0.25, 0.5, 0.75}));

    // External, n = 6: the points are every time of its runs; the run
    // without a trace has no value before its end.
    const Progress& ea = d.byN[0].series[1].progress;
    ASSERT_TRUE(ea.byTime());
    EXPECT_EQ(ea.seconds, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(ea.median[0], kInf);
    EXPECT_EQ(ea.q1[1], kInf);
    const double last = r(oa * 1.03f, oa);
    EXPECT_DOUBLE_EQ(ea.median[3], last / 2);
    EXPECT_DOUBLE_EQ(ea.q3[3], 0.75 * last);
    EXPECT_EQ(ea.reached, (std::vector<double>{0, 0.5, 0.5, 0.5}));
    // n = 7: the failed run never reaches C*; the other does at its end.
    EXPECT_EQ(extB.progress.seconds, (std::vector<double>{1.0}));
    EXPECT_EQ(extB.progress.reached, (std::vector<double>{0.5}));

    // Ranks: c1 has the lower mean RPD on A (0.5 % against 1.5 %) and ext a
    // failed run on B, so c1 is first on both: 1 and 2, within one CD
    // (q = 2.771808 / sqrt 2 = 1.959964 for k = 2; times sqrt(2·3/(6·2))).
    const auto& cd = d.criticalDifference;
    ASSERT_TRUE(cd.defined);
    EXPECT_EQ(cd.meanRanks, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(cd.blocks, 2u);
    EXPECT_NEAR(cd.cd, 1.959964 * std::sqrt(0.5), 1e-5);
    EXPECT_EQ(cd.groups, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
}

TEST(PlotData, CriticalDifferenceGroupsAreMaximalRunsBelowCd)
{
    // Ranks in order 1.0 (0), 1.2 (2), 2.5 (1), 3.9 (3): 2.5 − 1.0 is not
    // below 1.5, so three overlapping pairs.
    auto d = criticalDifferenceGroups({1.0, 2.5, 1.2, 3.9}, 1.5);
    EXPECT_EQ(d.order, (std::vector<std::size_t>{0, 2, 1, 3}));
    EXPECT_EQ(d.groups, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}, {2, 3}}));
    // One group holding the next: only the larger.
    d = criticalDifferenceGroups({1.0, 1.1, 1.2, 3.0}, 0.5);
    EXPECT_EQ(d.groups, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
    EXPECT_FALSE(criticalDifferenceGroups({1.0}, 0.5).defined);
    EXPECT_FALSE(criticalDifferenceGroups({1.0, 2.0}, NAN).defined);
}

TEST(PlotData, BoxSummaryHasTukeyWhiskersEveryOutlierAndTheMean)
{
    // q1 2, q3 4, fences at −1 and 7.
    BoxSummary b = boxSummary({3, 1, 100, 2, 4});
    EXPECT_EQ(b.count, 5u);
    EXPECT_DOUBLE_EQ(b.median, 3);
    EXPECT_DOUBLE_EQ(b.mean, 22);
    EXPECT_DOUBLE_EQ(b.whiskerLow, 1);
    EXPECT_DOUBLE_EQ(b.whiskerHigh, 4);
    EXPECT_EQ(b.outliers, (std::vector<double>{100}));
    // Outliers on both sides; whiskers stop at the last value inside.
    b = boxSummary({-50, 1, 2, 2, 3, 3, 4, 60, 70});
    EXPECT_DOUBLE_EQ(b.q1, 2);
    EXPECT_DOUBLE_EQ(b.q3, 4);
    EXPECT_EQ(b.outliers, (std::vector<double>{-50, 60, 70}));
    EXPECT_DOUBLE_EQ(b.whiskerLow, 1);
    EXPECT_DOUBLE_EQ(b.whiskerHigh, 4);
    EXPECT_EQ(boxSummary({}).count, 0u);
}

TEST(PlotData, EcdfCountsRunsWithoutAValue)
{
    const Ecdf e = ecdf({3, 0, 1, 0}, 5);
    EXPECT_EQ(e.x, (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(e.share, (std::vector<double>{0.4, 0.6, 0.8}));
}

TEST(PlotData, TicksAreRoundNumbersCoveringTheRange)
{
    struct Case {
        double lo, hi;
        int maxTicks;
        std::vector<double> ticks;
    };
    for (const Case& c : {Case{0, 0.71, 6, {0, 0.2, 0.4, 0.6, 0.8}},
                          Case{1000, 25000, 6, {0, 5000, 10000, 15000, 20000, 25000}},
                          Case{0.0202, 0.345, 6, {0, 0.1, 0.2, 0.3, 0.4}},
                          Case{0, 20, 11, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
                          Case{-0.3, 0.2, 6, {-0.3, -0.2, -0.1, 0, 0.1, 0.2}}}) {
        const Ticks t = niceTicks(c.lo, c.hi, c.maxTicks);
        ASSERT_EQ(t.values.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(t.values[i], c.ticks[i], 1e-12) << c.lo << ".." << c.hi;
    }
    // Powers of ten, with 2 and 5 between where three a decade fit.
    for (const Case& c : {Case{1.7e-5, 0.71, 8, {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1}},
                          Case{0.02, 3, 12, {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10}}}) {
        const Ticks t = logTicks(c.lo, c.hi, c.maxTicks);
        ASSERT_EQ(t.values.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(t.values[i] / c.ticks[i], 1, 1e-12);
    }
    EXPECT_EQ(tickText(0.30000000000000004, 0.1), "0.3");
    EXPECT_EQ(tickText(0.05, 0.05), "0.05");
    EXPECT_EQ(tickText(20000, 5000), "20000");
    EXPECT_EQ(tickText(0.001, 0), "0.001");
    EXPECT_EQ(tickText(1e-5, 0), "10\u207b\u2075");
    EXPECT_EQ(tickText(2e6, 0), "2\u00b710\u2076");
}
