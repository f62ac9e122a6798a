#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fake_run.h"
#include "lab/report.h"
#include "lab/runner.h"

using namespace learnsched;
using namespace learnsched::lab;

namespace {

const char* const kDesign = R"([experiment]
name = "report"
seed = 5
replications = 4
[[instances]]
count = 5
n = 8
preset = 1
seed = 1
[[instances]]
count = 2
n = 10
preset = 1
seed = 2
[parameters]
los = [100, 400, 2000]
prodzicielska = [20]
lpokolen = [3]
)";

}  // namespace

// The report's numbers recomputed from the stored runs by hand.
TEST(Report, TableRankingAndTestsFollowFromTheRuns)
{
    const std::string db = (std::filesystem::temp_directory_path() / ("lab-report-" + std::to_string(::getpid()) + ".sqlite")).string();
    std::filesystem::remove(db);
    const Experiment ex = parseExperiment(kDesign, "r.toml", ".");
    Store store(db, Store::Mode::Write);
    RunnerOptions o;
    o.jobs = 2;
    o.progress = false;
    runExperiment(ex, "r.toml", store, lab::testing::FakeRun{}, lab::testing::fakeOptimum, o);
    const Report r = buildReport(store);
    EXPECT_EQ(r.runs, 84u);
    EXPECT_EQ(r.ns, (std::vector<int>{8, 10}));
    // Per configuration: one row per n and one over all.
    ASSERT_EQ(r.rows.size(), 9u);

    std::map<std::string, std::vector<double>> ga;
    std::map<std::string, std::map<std::string, std::pair<double, int>>> cell;  // config -> instance -> sum, count
    std::map<std::string, int> hits;
    for (const auto& run : store.runs()) {
        const double v = 100.0 * (double{run.gaCmax()} - double{*run.optimum}) / double{*run.optimum};
        ga[run.config].push_back(v);
        cell[run.config][run.instance].first += v;
        ++cell[run.config][run.instance].second;
        hits[run.config] += run.gaCmax() == *run.optimum;
    }
    std::vector<std::vector<double>> blocks;
    for (const auto& inst : ex.instances) {
        std::vector<double> b;
        for (const auto& c : ex.configurations) b.push_back(cell[c.id][inst.id].first / cell[c.id][inst.id].second);
        blocks.push_back(b);
    }
    const auto meanRanks = friedmanMeanRanks(blocks);
    const TestResult f = friedmanTest(blocks);
    EXPECT_DOUBLE_EQ(r.friedman.statistic, f.statistic);
    EXPECT_DOUBLE_EQ(r.friedman.p, f.p);
    EXPECT_EQ(r.blocks, 7u);

    std::size_t best = 0;
    for (std::size_t c = 1; c < meanRanks.size(); ++c)
        if (meanRanks[c] < meanRanks[best]) best = c;
    EXPECT_EQ(r.best, ex.configurations[best].id);
    std::vector<double> ps;
    for (std::size_t c = 0; c < ex.configurations.size(); ++c) {
        if (c == best) continue;
        std::vector<double> x, y;
        for (const auto& b : blocks) {
            x.push_back(b[c]);
            y.push_back(b[best]);
        }
        ps.push_back(wilcoxonTest(x, y).p);
    }
    const auto adj = holm(ps);
    std::size_t k = 0;
    for (const auto& row : r.rows) {
        if (row.n != "all") continue;
        const Summary s = summarize(ga[row.config]);
        EXPECT_DOUBLE_EQ(row.ga.mean, s.mean) << row.config;
        EXPECT_DOUBLE_EQ(row.ga.median, s.median);
        EXPECT_DOUBLE_EQ(row.ga.sd, s.sd);
        EXPECT_DOUBLE_EQ(row.gaSuccess, hits[row.config] / 28.0);
        EXPECT_EQ(row.runs, 28u);
        if (row.config == r.best) {
            EXPECT_EQ(*row.rank, 1);
            EXPECT_FALSE(row.wilcoxonP);
        } else {
            EXPECT_DOUBLE_EQ(*row.wilcoxonP, ps[k]);
            EXPECT_DOUBLE_EQ(*row.wilcoxonHolm, adj[k]);
            ++k;
        }
    }
    const std::string text = reportText(r);
    char line[128];
    std::snprintf(line, sizeof line, "\nFriedman chi2 = %.6f, df = 2, p = ", f.statistic);
    EXPECT_NE(text.find(line), std::string::npos) << text;

    // The CSV reads back to the same numbers.
    const std::string csv = db + ".csv";
    writeReportCsv(r, csv);
    std::ifstream in(csv);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_EQ(row.substr(0, row.find(',')), "c1");
    std::vector<std::string> cells;
    std::istringstream rs(row);
    for (std::string c; std::getline(rs, c, ',');) cells.push_back(c);
    EXPECT_EQ(cells[1], "8");
    EXPECT_EQ(std::strtod(cells[9].c_str(), nullptr), r.rows[0].ga.mean);
    std::filesystem::remove(csv);
    std::filesystem::remove(db);
}

TEST(Report, ExactTextReadsBackAndQuantilesInterpolate)
{
    for (double x : {0.1, 1.0 / 3, 3794.094482421875, 1e-300, 123456789.125, -2.5, 0.0})
        EXPECT_EQ(std::strtod(exactText(x).c_str(), nullptr), x) << exactText(x);
    EXPECT_EQ(exactText(NAN), "NA");
    EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.25), 1.75);
    EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(quantile({7}, 0.75), 7);
    EXPECT_DOUBLE_EQ(rpd(110.0f, 100.0f), 10.0);
}
