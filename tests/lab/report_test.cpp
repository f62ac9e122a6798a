/*
 * Fills a temporary store with the results of fake runs, builds a report from it and checks the
 * numbers and the text that come out. The expected statistics are worked out from the stored runs
 * with the library's own building blocks, such as the Friedman, Wilcoxon and Holm functions, so
 * these tests check how the report groups and pairs its data. Those building blocks are checked on
 * fixed values here only for quantiles, RPD and number formatting. A store must be filled before
 * its report is built, and the database file has to stay on disk for as long as a test reopens it.
 */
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

// Three values of los give three configurations, and 5 + 2 instances with 4 replications give 7 ·
// 3 · 4 = 84 runs. The counts used below follow from this: 28 runs per configuration, 7 blocks and
// 2 degrees of freedom.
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
    // A file left behind by an earlier process with the same pid would add its runs to the counts.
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
        // Adding the comparison also creates the entry when it is false, so a configuration that
        // never reaches the optimum has 0 hits.
        hits[run.config] += run.gaCmax() == *run.optimum;
    }
    // One block per instance, one column per configuration in the order of ex.configurations. Each
    // value is the mean RPD over the replications, so the tests see 7 rows of 3 and not 84
    // separate runs.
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
    // The strict comparison leaves a tie with the configuration that comes first.
    for (std::size_t c = 1; c < meanRanks.size(); ++c)
        if (meanRanks[c] < meanRanks[best]) best = c;
    EXPECT_EQ(r.best, ex.configurations[best].id);
    std::vector<double> ps;
    for (std::size_t c = 0; c < ex.configurations.size(); ++c) {
        if (c == best) continue;
        std::vector<double> x, y;
        // Wilcoxon's test is paired: x and y must take their values from the same instance at the
        // same position.
        for (const auto& b : blocks) {
            x.push_back(b[c]);
            y.push_back(b[best]);
        }
        ps.push_back(wilcoxonTest(x, y).p);
    }
    // Holm's correction depends on the whole family of p-values, so it is applied once to both
    // comparisons with the best configuration.
    const auto adj = holm(ps);
    // k walks through ps and adj, which have no entry for the best configuration. It moves only on
    // the other rows, and the match holds because the "all" rows come in configuration order.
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
    // The expected text stops before the p-value, whose format is not fixed here. The leading
    // newline ties the match to the start of a line.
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
    // A plain split at commas is enough for this row, since its cells hold an id such as c1 and
    // numbers, with no quoted comma.
    for (std::string c; std::getline(rs, c, ',');) cells.push_back(c);
    EXPECT_EQ(cells[1], "8");
    // Compared without tolerance: the CSV has to carry enough digits to give back the same double.
    // Cell 9 is ga_rpd_mean, after config, n, six parameters and runs.
    EXPECT_EQ(std::strtod(cells[9].c_str(), nullptr), r.rows[0].ga.mean);
    std::filesystem::remove(csv);
    std::filesystem::remove(db);
}

TEST(Report, ExactTextReadsBackAndQuantilesInterpolate)
{
    for (double x : {0.1, 1.0 / 3, 3794.094482421875, 1e-300, 123456789.125, -2.5, 0.0})
        EXPECT_EQ(std::strtod(exactText(x).c_str(), nullptr), x) << exactText(x);
    EXPECT_EQ(exactText(NAN), "NA");
    // Sorted, the values are 1, 2, 3, 4. The quarter point lies at position 0.25 · 3 = 0.75, so
    // the result is 1 + 0.75 · (2 − 1) = 1.75.
    EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.25), 1.75);
    EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(quantile({7}, 0.75), 7);
    EXPECT_DOUBLE_EQ(rpd(110.0f, 100.0f), 10.0);
}

TEST(Report, NumbersHaveThreeSignificantDigits)
{
    struct Case {
        double x;
        const char* text;
    };
    // Rounding can add a digit: 9.996 becomes 10.0, not 10.00. The exponent form is chosen from
    // the value before rounding, so 0.0009996 gives 1.00e-03 while 0.001 gives 0.00100. Whole
    // digits are never dropped, hence 1235.
    const Case cases[] = {{0.0, "0"},         {-0.0, "0"},        {1.7e-05, "1.70e-05"}, {0.0202, "0.0202"},
                          {0.345, "0.345"},   {1.5, "1.50"},      {12.34, "12.3"},       {123.4, "123"},
                          {1234.6, "1235"},   {9.996, "10.0"},    {0.0999996, "0.100"},  {0.0009996, "1.00e-03"},
                          {0.001, "0.00100"}, {-0.5, "-0.500"},   {NAN, "NA"},           {INFINITY, "inf"}};
    for (const auto& c : cases) EXPECT_EQ(significant(c.x), c.text) << c.x;
}

namespace {

// A store of the design above, run with the stand-in, and its report.
struct StoredReport {
    std::string db;
    Experiment ex;
    Report r;
    // The store is local, so it is closed when the constructor ends and the file can be opened
    // again for reading. The name keeps apart the databases of two tests in one process, the pid
    // those of two processes.
    explicit StoredReport(const std::string& design, const std::string& name)
    {
        db = (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".sqlite")).string();
        std::filesystem::remove(db);
        ex = parseExperiment(design, "r.toml", ".");
        Store store(db, Store::Mode::Write);
        RunnerOptions o;
        o.jobs = 2;
        o.progress = false;
        runExperiment(ex, "r.toml", store, lab::testing::FakeRun{}, lab::testing::fakeOptimum, o);
        r = buildReport(store);
    }
    ~StoredReport() { std::filesystem::remove(db); }
    // An empty n takes the runs of every size. Each run's instance must have a stored optimum,
    // because it is dereferenced without a check.
    std::map<std::string, std::vector<double>> rpdByConfig(const std::string& n = "") const
    {
        Store store(db, Store::Mode::Read);
        std::map<std::string, std::vector<double>> v;
        for (const auto& run : store.runs())
            if (n.empty() || std::to_string(run.n) == n) v[run.config].push_back(rpd(run.gaCmax(), *run.optimum));
        return v;
    }
};

}  // namespace

// Effect sizes, intervals and Nemenyi's test from the stored runs; the
// report is the same every time it is made.
TEST(Report, EffectSizesIntervalsAndNemenyiFollowFromTheRuns)
{
    const StoredReport s(kDesign, "lab-report-effects");
    const Report& r = s.r;
    for (const std::string n : {"8", "10", "all"}) {
        // "all" is the report's label and not a size, so it is turned into the empty filter.
        const auto values = s.rpdByConfig(n == "all" ? "" : n);
        for (const auto& row : r.rows) {
            if (row.n != n) continue;
            // The best configuration's own row has an effect size too, from comparing its values
            // with themselves.
            ASSERT_TRUE(row.a12) << row.config;
            EXPECT_DOUBLE_EQ(*row.a12, varghaDelaneyA12(values.at(r.best), values.at(row.config))) << row.config;
            EXPECT_EQ(row.a12Magnitude, a12Magnitude(*row.a12));
            EXPECT_LE(row.gaCiLow, row.ga.mean);
            EXPECT_GE(row.gaCiHigh, row.ga.mean);
            EXPECT_DOUBLE_EQ(row.ga.q1, quantile(values.at(row.config), 0.25));
            EXPECT_DOUBLE_EQ(row.ga.q3, quantile(values.at(row.config), 0.75));
        }
    }
    ASSERT_TRUE(r.nemenyi.defined);
    EXPECT_EQ(r.nemenyi.k, 3);
    EXPECT_EQ(r.nemenyi.blocks, 7u);
    EXPECT_DOUBLE_EQ(r.nemenyi.cd, nemenyiCriticalDifference(3, 7, 0.05));
    // The p-values form a matrix indexed by configuration in both directions, like meanRanks. The
    // next check requires it to be symmetric.
    EXPECT_DOUBLE_EQ(r.nemenyi.p[0][2], nemenyiP(r.meanRanks[0] - r.meanRanks[2], 3, 7));
    EXPECT_DOUBLE_EQ(r.nemenyi.p[2][0], r.nemenyi.p[0][2]);
    const std::string text = reportText(r);
    char line[128];
    std::snprintf(line, sizeof line, "\nNemenyi CD = %.6f, alpha = 0.05, k = 3, N = 7\n", r.nemenyi.cd);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("Najlepsza konfiguracja: " + r.best + " – najniższa średnia ranga"), std::string::npos);
    EXPECT_EQ(r.smallSampleWarning, "");
    {
        // A second report from the reopened file must give the same text, character for character,
        // so nothing in it may depend on the moment or the process state in which it is built.
        Store again(s.db, Store::Mode::Read);
        const Report second = buildReport(again);
        EXPECT_EQ(reportText(second, ReportFormat::Text, true), reportText(r, ReportFormat::Text, true));
    }
    // The best value of a column is marked in its group: the mean of the
    // best configuration over every n is the lowest.
    double lowest = INFINITY;
    for (const auto& row : r.rows)
        if (row.n == "all") lowest = std::min(lowest, row.ga.mean);
    EXPECT_NE(text.find(significant(lowest) + " ± "), std::string::npos);
    const std::string csv = s.db + ".csv";
    writeReportCsv(r, csv);
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_NE(header.find(",ga_rpd_ci_low,ga_rpd_ci_high,a12,a12_magnitude"), std::string::npos) << header;
    // rfind with position 0 matches only at the start, so this fixes the order of the leading
    // columns. Readers that pick cells by index rely on it.
    EXPECT_EQ(header.rfind("config,n,los,lpokolen,prodzicielska,pmx1,pmx2,pmutacji,runs,ga_rpd_mean,", 0), 0u);
    std::filesystem::remove(csv);
}

// Markdown tables as GitHub renders them, LaTeX that pdflatex compiles,
// whatever the configurations are called; too few instances are said.
TEST(Report, MarkdownAndLatexOfAnyNames)
{
    // The names hold characters special to LaTeX, Markdown or CSV. TOML removes one level of
    // escapes, so the second configuration is called x_y^z\w|v*.
    const char* const design = R"([experiment]
name = "50% of a_b & {c} ~ $x$ #1"
seed = 9
replications = 3
[[instances]]
count = 3
n = 7
preset = 2
seed = 4
[[configurations]]
name = "a b,c\"d"
los = 100
prodzicielska = 20
[[configurations]]
name = "x_y^z\\w|v*"
los = 300
prodzicielska = 20
)";
    const StoredReport s(design, "lab-report-names");
    // With three instances the smallest two-sided exact Wilcoxon p is 2 / 2³ = 0.250, so no
    // difference could reach 0.05. With the seven instances of the other design it is 2 / 2⁷ ≈
    // 0.016, and no warning is expected there.
    EXPECT_NE(s.r.smallSampleWarning.find("N = 3"), std::string::npos) << s.r.smallSampleWarning;
    EXPECT_NE(s.r.smallSampleWarning.find("0.250"), std::string::npos) << s.r.smallSampleWarning;

    const std::string md = reportText(s.r, ReportFormat::Markdown, true);
    std::istringstream lines(md);
    std::size_t tables = 0, columns = 0;
    bool inTable = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.empty() || l[0] != '|') {
            inTable = false;
            continue;
        }
        // Cells are split by the bars that no backslash escapes.
        std::size_t bars = 0;
        for (std::size_t i = 0; i < l.size(); ++i) bars += l[i] == '|' && (i == 0 || l[i - 1] != '\\');
        // The first line of a table sets the number of bars that its other lines must have; a line
        // not starting with a bar ends the table.
        if (!inTable) {
            ++tables;
            columns = bars;
            inTable = true;
        }
        EXPECT_EQ(bars, columns) << l;
        EXPECT_EQ(l.back(), '|') << l;
    }
    EXPECT_GE(tables, 3u);
    EXPECT_NE(md.find("a b,c\"d"), std::string::npos);
    EXPECT_NE(md.find("x\\_y^z\\\\w\\|v\\*"), std::string::npos) << md;

    const std::string tex = reportText(s.r, ReportFormat::Latex, true);
    EXPECT_NE(tex.find("\\toprule"), std::string::npos);
    // The empty braces end each command name; without them the z after the caret would be read as
    // part of it.
    EXPECT_NE(tex.find("x\\_y\\textasciicircum{}z\\textbackslash{}w\\textbar{}v*"), std::string::npos);
    // The skip leaves the test at this point, so the checks of the text above run even where
    // pdflatex is not installed.
    if (!std::filesystem::exists("/usr/bin/pdflatex")) GTEST_SKIP() << "pdflatex (texlive-latex-recommended) missing";
    const auto dir = std::filesystem::temp_directory_path() / ("lab-report-tex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before pdflatex reads it.
    std::ofstream(dir / "report.tex") << tex;
    // Changing to the directory first keeps the auxiliary files and the PDF inside it. pdflatex
    // neither waits for input nor goes on after an error, so an error in the LaTeX shows up as a
    // nonzero result.
    const int rc = std::system(("cd " + dir.string() +
                                " && /usr/bin/pdflatex -interaction=nonstopmode -halt-on-error report.tex > pdflatex.log 2>&1")
                                   .c_str());
    std::ifstream log(dir / "pdflatex.log");
    std::ostringstream logText;
    // The log is copied into the failure message because the directory is deleted at the end, even
    // when a check fails.
    logText << log.rdbuf();
    EXPECT_EQ(rc, 0) << logText.str();
    EXPECT_TRUE(std::filesystem::exists(dir / "report.pdf"));
    std::filesystem::remove_all(dir);
}
