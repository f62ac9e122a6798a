// learnsched-lab end to end on small experiments with the real runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lab/store.h"
#include "model/files.h"

#ifdef LEARNSCHED_LAB

using namespace learnsched::lab;
using learnsched::countText;

namespace {

// What one learnsched-lab command left behind: its exit code, or -1 when the shell did not exit
// normally, and the full text of stdout and stderr.
struct Result {
    int code;
    std::string out, err;
};

// Gives each test a fresh directory holding e.toml. The lab commands of a test run one after
// another in that directory, so a database or CSV written by one call is the input of the next,
// and the order of calls within a test matters.
class LabApp : public ::testing::Test {
protected:
    // The experiment has 3 + 1 = 4 instances and 2 × 1 × 2 = 4 configurations, with 3
    // replications, so it makes 4 × 4 × 3 = 48 runs. The counts expected in the tests follow from
    // this.
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. Tests within one process
        // reuse the name, which works because TearDown removes the directory in between.
        dir_ = std::filesystem::temp_directory_path() / ("lab-app-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "e.toml") << R"([experiment]
name = "e2e"
seed = 4242
replications = 3

[[instances]]
count = 3
n = 7
preset = 1
seed = 7

[[instances]]
count = 1
n = 6
preset = 3
seed = 8

[parameters]
los = [60, 200]
prodzicielska = [10]
lpokolen = [3, 5]
)";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the command through the shell and waits for it. The arguments are pasted in unquoted,
    // so they must be plain shell words. Both output files are overwritten by the next call, which
    // is why their text is copied into the Result.
    Result lab(const std::string& args)
    {
        const std::string out = path("out.txt"), err = path("err.txt");
        // The cd comes first so that relative names in args land in dir_. The redirections use
        // full paths and belong to the lab command alone.
        const int rc = std::system(("cd " + dir_.string() + " && " + LEARNSCHED_LAB + " " + args + " >" + out +
                                    " 2>" + err)
                                       .c_str());
        // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only
        // after WIFEXITED. A lab process killed by a signal usually still shows up as the shell's
        // own exit code, 128 plus the signal number, and not as -1.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read(out), read(err)};
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode keeps PNG and PDF bytes unchanged. A file that cannot be opened reads as an
    // empty string, so a missing file shows up in the content checks of the caller.
    static std::string read(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

// Turns a store into text that two stores can be compared by. The run time is left out because it
// differs between two runs of the same work. Rows are printed in the order the store returns them,
// so a difference in order counts as a difference too.
std::string allButTimes(const std::string& db)
{
    Store s(db, Store::Mode::Read);
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so equal text means equal values
    // and not merely close ones.
    out.precision(17);
    // An instance without an optimum prints -1, so an optimum missing from one store only is seen
    // as well.
    for (const auto& i : s.instances()) out << i.id << " " << (i.optimum ? i.optimum->cmax : -1.0f) << "\n";
    for (const auto& r : s.runs())
        out << r.instance << " " << r.config << " " << r.replicate << " " << r.seed << " " << r.outcome.heuristicCmax << " "
            << r.outcome.gaCmax << " " << r.outcome.hybridCmax << "\n";
    for (const auto& t : s.traces())
        out << t.instance << t.config << t.replicate << " " << t.row.generation << " " << t.row.best << " "
            << t.row.mean << " " << t.row.worst << "\n";
    return out.str();
}

}  // namespace

TEST_F(LabApp, RunReportExportPlotAndShardsMergedEqualOneRun)
{
    // Two jobs here against one job per shard below, so the later comparison also shows that the
    // results do not depend on how many runs go on at once.
    Result r = lab("run e.toml --db all.sqlite --jobs 2");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("gotowe: wykonano 48 przebiegów"), std::string::npos) << r.err;

    // Re-running skips everything.
    r = lab("run e.toml --db all.sqlite --jobs 1");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("gotowe: wykonano 0 przebiegów, już w bazie: 48"), std::string::npos) << r.err;

    // Shards are numbered from 0, here 0/3 to 2/3, and each writes its own database, so no two
    // shards share a file.
    for (int i = 0; i < 3; ++i) {
        r = lab("run e.toml --quiet --jobs 1 --db shard-" + std::to_string(i) + ".sqlite --shard " + std::to_string(i) + "/3");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    r = lab("merge merged.sqlite shard-0.sqlite shard-1.sqlite shard-2.sqlite");
    ASSERT_EQ(r.code, 0) << r.err;
    // Merging a shard a second time must add nothing: its runs are recognised as present rather
    // than doubled.
    r = lab("merge merged.sqlite shard-2.sqlite");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("razem dodano 0 przebiegów"), std::string::npos) << r.err;
    // compare exits with 0 for equal stores and with 3 for different ones. A single shard holds
    // only part of the runs, so it has to differ, and the difference is told on stdout.
    r = lab("compare all.sqlite merged.sqlite");
    EXPECT_EQ(r.code, 0) << r.out;
    r = lab("compare all.sqlite shard-1.sqlite");
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_NE(r.out.find("różnica: przebieg"), std::string::npos) << r.out;
    // Checks the same equality without the compare command, straight from the two databases. The
    // size check further down keeps two nearly empty texts from passing as equal.
    const std::string one = allButTimes(path("all.sqlite"));
    EXPECT_EQ(allButTimes(path("merged.sqlite")), one);
    EXPECT_GT(one.size(), 1000u);

    r = lab("report merged.sqlite --csv table.csv");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\nFriedman chi2 = "), std::string::npos) << r.out;
    // The Friedman test has one degree of freedom less than there are configurations: 4 - 1 = 3.
    EXPECT_NE(r.out.find(", df = 3, p = "), std::string::npos) << r.out;
    const std::string table = read(path("table.csv"));
    // Only the header line is searched, and each name may stand anywhere in it, so the order of
    // the columns is not fixed here.
    for (const char* col : {"config", "los", "lpokolen", "prodzicielska", "pmx1", "pmx2", "pmutacji", "runs",
                            "ga_rpd_mean", "ga_rpd_median", "ga_rpd_best", "ga_rpd_worst", "ga_rpd_sd", "ga_success",
                            "hybrid_rpd_mean", "hybrid_success", "time_mean_s", "rank", "wilcoxon_p",
                            "wilcoxon_p_holm"})
        EXPECT_NE(table.substr(0, table.find('\n')).find(col), std::string::npos) << col;

    r = lab("export all.sqlite --runs runs.csv --traces traces.csv --instances inst");
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream runs(read(path("runs.csv")));
    std::string line;
    std::getline(runs, line);
    // The exported header is compared whole, since the cells below are picked by position: 4 is
    // seed, 12 ga_cmax, 14 optimum, 15 ga_rpd and 19 time_s.
    EXPECT_EQ(line,
              "instance,n,config,replicate,seed,los,lpokolen,prodzicielska,pmx1,pmx2,pmutacji,heuristic_cmax,ga_cmax,"
              "hybrid_cmax,optimum,ga_rpd,hybrid_rpd,ga_hit,hybrid_hit,time_s,solver,status,cmax,rpd,claimed_cmax,order");
    Store store(path("all.sqlite"), Store::Mode::Read);
    const auto stored = store.runs();
    std::size_t k = 0;
    for (; std::getline(runs, line); ++k) {
        // Line k of the CSV is held against stored[k], so the export must keep the order of
        // runs(). The assertion stops the test before a surplus line could index past the end.
        ASSERT_LT(k, stored.size());
        std::vector<std::string> cell;
        std::istringstream cs(line);
        for (std::string c; std::getline(cs, c, ',');) cell.push_back(c);
        // getline yields no cell after a trailing comma, so 26 cells also mean that the last
        // column, order, is not empty.
        ASSERT_EQ(cell.size(), 26u) << line;
        EXPECT_EQ(cell[0], stored[k].instance);
        EXPECT_EQ(std::stoul(cell[4]), stored[k].seed);
        // Read back exactly.
        EXPECT_EQ(std::strtod(cell[12].c_str(), nullptr), static_cast<double>(stored[k].gaCmax())) << cell[12];
        // A float widens to double without change, so equality needs enough digits in the text.
        // For example 0.1f is 0.10000000149011612 as a double, and a cell holding just 0.1 would
        // read back as another number.
        EXPECT_EQ(std::strtod(cell[14].c_str(), nullptr), static_cast<double>(*stored[k].optimum)) << cell[14];
        EXPECT_EQ(std::strtod(cell[19].c_str(), nullptr), stored[k].outcome.timeS) << cell[19];
        // The deviation is measured from the optimum, which no schedule can beat, so it cannot be
        // negative.
        EXPECT_GE(std::strtod(cell[15].c_str(), nullptr), 0.0);
    }
    // A file cut short would pass the loop above line by line; the count catches it.
    EXPECT_EQ(k, 48u);
    // The name is made of seed 7, n = 7, preset 1 and the place in the group counted from 1, so 02
    // is the second drawn instance.
    EXPECT_TRUE(std::filesystem::exists(path("inst/s7-n7-p1-02.txt")));
    EXPECT_NE(read(path("traces.csv")).find("instance,n,config,replicate,generation,best,mean,worst"), std::string::npos);

#ifdef LEARNSCHED_CLI
    // A stored run is the first compute command of a fresh window after
    // `seed S`: the driver replays it from the exported instance file and
    // shows the stored values.
    r = lab("export all.sqlite --instances instances");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& row : stored) {
        // Leaves one replicate of one instance, hence four replays, one for each configuration.
        if (row.replicate != 1 || row.instance != "s7-n7-p1-02") continue;
        r = lab("replay all.sqlite " + row.instance + " " + row.config + " 1");
        ASSERT_EQ(r.code, 0) << r.err;
        const auto at = r.out.find("learnsched-cli ");
        ASSERT_NE(at, std::string::npos) << r.out;
        // The printed command line without the program's name: "learnsched-cli " is 15 characters
        // long, and the rest runs up to the end of that line.
        const std::string steps = r.out.substr(at + 15, r.out.find('\n', at) - at - 15);
        const std::string shown = path("cli.txt");
        // Runs in dir_ like lab() does, so relative file names in the printed steps find the
        // exported instances.
        ASSERT_EQ(std::system(("cd " + dir_.string() + " && " + LEARNSCHED_CLI + " " + steps + " >" + shown).c_str()), 0);
        std::map<std::string, std::string> field;
        std::istringstream lines(read(shown));
        // Collects the name=value lines, split at the first equals sign. Lines without one are
        // passed over, and a name shown twice keeps its last value.
        for (std::string l; std::getline(lines, l);)
            if (auto eq = l.find('='); eq != std::string::npos) field[l.substr(0, eq)] = l.substr(eq + 1);
        // Narrows the shown text to float before comparing, so the check is for the same
        // single-precision value and not for the same digits.
        auto single = [](const std::string& t) { return static_cast<float>(std::strtold(t.c_str(), nullptr)); };
        EXPECT_EQ(single(field["HCmax"]), row.outcome.heuristicCmax) << steps;
        EXPECT_EQ(single(field["GCmax"]), row.outcome.gaCmax) << steps;
        EXPECT_EQ(single(field["SGCmax"]), row.outcome.hybridCmax) << steps;
        // MaskEdit1 holds the job count, so 7 confirms that the n7 instance was loaded.
        EXPECT_EQ(field["MaskEdit1"], "7");
    }
#endif

    r = lab("plot all.sqlite --out plots");
    ASSERT_EQ(r.code, 0) << r.err;
    // No format is named in the command, so this also fixes that PNG and SVG are both written by
    // default.
    for (const char* f : {"rpd-boxplot", "convergence", "run-length"}) {
        const std::string png = read(path(std::string("plots/") + f + ".png"));
        EXPECT_GT(png.size(), 5000u) << f;
        EXPECT_EQ(png.substr(1, 3), "PNG") << f;
        EXPECT_NE(read(path(std::string("plots/") + f + ".svg")).find("<svg"), std::string::npos) << f;
    }

    // irace's target runner: one number on stdout; a refused configuration
    // goes to stderr with a non-zero exit code.
    r = lab("irace-runner 1 2 123456 inst/s7-n7-p1-02.txt --los 200 --prodzicielska 10 --lpokolen 5");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GE(std::stod(r.out), 0.0);
    // The first newline is also the last character, so stdout holds exactly one line. Any extra
    // text there would break a caller that reads a single number.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    // With los = 200 the pool may be at most 0.2 × 200 = 40, so 41 is the smallest refused value.
    // Stdout must stay empty, or the caller could take part of a message for a result.
    r = lab("irace-runner 1 2 123456 inst/s7-n7-p1-02.txt --los 200 --prodzicielska 41");
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("prodzicielska = 41"), std::string::npos) << r.err;

    // A changed experiment against this store is refused, and a missing
    // store is not created by the report.
    std::ofstream(path("e.toml"), std::ios::app) << "pmutacji = [10, 20]\n";
    r = lab("run e.toml --db all.sqlite");
    EXPECT_EQ(r.code, 1);
    // The added key falls into [parameters], the last table of the file, and varies fastest. So c2
    // changes from los 60, lpokolen 5 to los 60, lpokolen 3, pmutacji 20, while c1 keeps its
    // parameters; c2 is the first to clash with the store.
    EXPECT_NE(r.err.find("konfiguracja c2 w bazie ma inne parametry"), std::string::npos) << r.err;
    r = lab("report nothing.sqlite");
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(std::filesystem::exists(path("nothing.sqlite")));
}

// Every figure in every format asked for, whole and at the size asked for,
// its labels kept as text; a panel per n unless pooled; bad values refused.
TEST_F(LabApp, PlotWritesEveryFormatWholeAtTheSizeAsked)
{
    ASSERT_EQ(lab("run e.toml --db s.sqlite --quiet").code, 0);
    Result r = lab("plot s.sqlite --out p --size 100x70 --dpi 150 --font-size 7 --format png,svg,pdf --x evaluations");
    ASSERT_EQ(r.code, 0) << r.err;
    // Reads a big-endian 32-bit number, as PNG stores its sizes. The casts matter where char is
    // signed: 413 ends in the bytes 01 9D, and 9D taken as a negative char would set all the
    // higher bits.
    auto be32 = [](const std::string& s, std::size_t at) {
        return (static_cast<unsigned char>(s[at]) << 24) | (static_cast<unsigned char>(s[at + 1]) << 16) |
               (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
    };
    for (const char* name : {"rpd-boxplot", "rpd-ecdf", "convergence", "run-length", "critical-difference"}) {
        const std::string base = path(std::string("p/") + name);
        const std::string png = read(base + ".png"), svg = read(base + ".svg"), pdf = read(base + ".pdf");
        // Width and height take up bytes 16 to 23 of a PNG, so be32 needs at least 24 bytes. This
        // assertion has to come before its calls.
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        // 100 mm × 70 mm at 150 dpi.
        EXPECT_EQ(be32(png, 16), 591u) << name;
        // The pixel counts are rounded to the nearest: 100 / 25.4 × 150 = 590.55 gives 591, and 70
        // / 25.4 × 150 = 413.39 gives 413.
        EXPECT_EQ(be32(png, 20), 413u) << name;
        EXPECT_NE(svg.find("width=\"100mm\" height=\"70mm\""), std::string::npos) << name;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << name;
        // The label shows los and lpokolen, the two parameters that vary here. The closing bracket
        // of the tag makes sure that nothing follows them.
        EXPECT_NE(svg.find("c2 60/5<"), std::string::npos) << name << ": a configuration's name as text";
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << name;
        // The end mark is looked for in the last 16 bytes only, so a PDF cut off earlier does not
        // pass.
        EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos) << name;
        EXPECT_NE(pdf.find("/FontFile"), std::string::npos) << name << ": text with its font, not paths";
    }
    const std::string box = read(path("p/rpd-boxplot.svg"));
    // The experiment has instances with 6 and with 7 jobs, so a panel title is expected for both.
    EXPECT_NE(box.find(">n = 6<"), std::string::npos);
    EXPECT_NE(box.find(">n = 7<"), std::string::npos);
    EXPECT_NE(read(path("p/convergence.svg")).find(">ocenione osobniki<"), std::string::npos);

    r = lab("plot s.sqlite --out q --facet none --format svg");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read(path("q/rpd-boxplot.svg")).find(">n = 6<"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("q/rpd-boxplot.png")));

    // Each value is wrong in its own way: a size without a height, a decimal comma, a good format
    // listed next to an unknown one. All must end with exit code 2, apart from the 1 used for
    // failures at work, and say what was expected.
    for (const char* bad : {"--size 88", "--size 88x5", "--size 88,5x60", "--format png,gif", "--dpi 10",
                            "--font-size abc", "--facet x", "--y both", "--x time"}) {
        r = lab(std::string("plot s.sqlite --out b ") + bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("oczekiwano"), std::string::npos) << bad << ": " << r.err;
    }
}

// SIGTERM (as a cluster's scheduler sends it) or SIGINT ends a run of the
// experiment with every finished run stored and the signal's exit code; the
// same command then runs only the rest. A report that cannot be written is
// a failure.
// ctest-labels: threads
TEST_F(LabApp, AStopSignalKeepsTheFinishedRunsAndTheSameCommandCompletesThem)
{
    // 4 instances × 1 configuration × 40 replications make 160 runs. The large population and the
    // 1000 generations make them slow enough for the signal to arrive while some are still to do.
    std::ofstream(path("long.toml")) << R"([experiment]
name = "long"
seed = 99
replications = 40

[[instances]]
count = 4
n = 12
preset = 1
seed = 7

[parameters]
los = [3000]
prodzicielska = [300]
lpokolen = [1000]
)";
    // Each signal gets its own database, so the second round starts from nothing too. The wait for
    // the database is at most 400 × 10 ms = 4 s, followed by 0.4 s for some runs to finish.
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        const std::string db = path("long-" + std::to_string(signalNumber) + ".sqlite");
        const std::string err = path("long.err");
        // lab() would block until the end and hide the process behind a shell. Forking gives the
        // process id that the signal is sent to.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave through exec or _exit: returning would run the rest of the test and
        // the fixture's clean-up a second time. Codes 99 and 98 tell a failed redirection from a
        // failed start in the status check below.
        if (child == 0) {
            if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(99);
            ::execl(LEARNSCHED_LAB, LEARNSCHED_LAB, "run", path("long.toml").c_str(), "--db", db.c_str(), "--jobs",
                    "2", "--quiet", static_cast<char*>(nullptr));
            ::_exit(98);
        }
        // Some runs under way (the store exists once the runs start), then the signal.
        for (int i = 0; i < 400 && !std::filesystem::exists(db); ++i) ::usleep(10000);
        ::usleep(400000);
        ::kill(child, signalNumber);
        int status = 0;
        // Waits for the process to end, so the log and the database are read only after its last
        // write.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A caught signal ends in a normal exit, so death by the signal itself is a failure here.
        // The expected codes are 128 + 15 = 143 for SIGTERM and 128 + 2 = 130 for SIGINT.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 128 + signalNumber) << read(err);
        EXPECT_NE(read(err).find("przerwano"), std::string::npos) << read(err);
        std::size_t stored = 0;
        {
            // The inner scope closes the store before the next command opens the same database to
            // write.
            Store s(db, Store::Mode::Read);
            stored = s.runs().size();
        }
        // With all 160 runs stored there would be nothing left to resume, and the checks below
        // would prove nothing.
        ASSERT_LT(stored, 160u) << "the experiment ended before the signal";
        const std::string kept = ", już w bazie: " + std::to_string(stored);
        // The message must name the very number found in the database. countText picks the Polish
        // plural form that goes with it.
        EXPECT_NE(read(err).find("wykonano i zapisano " + countText(static_cast<long long>(stored), "przebieg",
                                                                      "przebiegi", "przebiegów")),
                  std::string::npos)
            << read(err);

        // Only the missing runs may be done now. With 30 stored, for example, the message has to
        // report 130 done and 30 already there.
        Result r = lab("run long.toml --quiet --jobs 2 --db " + db);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("gotowe: wykonano " +
                             countText(static_cast<long long>(160 - stored), "przebieg", "przebiegi", "przebiegów") +
                             kept),
                  std::string::npos)
            << r.err;
        Store s(db, Store::Mode::Read);
        EXPECT_EQ(s.runs().size(), 160u);
    }

    // Every write to /dev/full fails as on a full disk. lab() cannot be used, as it sends stdout
    // to a file of its own.
    const int rc = std::system(("cd " + dir_.string() + " && " + LEARNSCHED_LAB + " check long.toml >/dev/full 2>" +
                                path("full.err"))
                                   .c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_NE(read(path("full.err")).find("nie można zapisać wyjścia"), std::string::npos) << read(path("full.err"));
}

#endif
