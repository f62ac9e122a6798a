// End-to-end runs of the headless driver: a fresh process per run, as a
// scripted experiment would start it.
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DriverRun {
    std::string out;
    int exitCode = -1;
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    // NAME=TEXT lines of the last print.
    std::map<std::string, std::string> fields() const
    {
        std::map<std::string, std::string> m;
        for (const auto& l : lines()) {
            const auto eq = l.find('=');
            if (eq != std::string::npos) m[l.substr(0, eq)] = l.substr(eq + 1);
        }
        return m;
    }
};

std::string quote(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

DriverRun cli(const std::vector<std::string>& args, bool withStderr = false)
{
    std::string cmd = LEARNSCHED_CLI;
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += withStderr ? " 2>&1" : " 2>/dev/null";
    DriverRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The driver started directly, without a shell (whose own command line
// would be too short for the longest arguments), its stdout written to
// `outPath` and its stderr to a file of its own.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::string& outPath) : errPath_(tempPath("err"))
    {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv{const_cast<char*>(LEARNSCHED_CLI)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, LEARNSCHED_CLI, &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Started()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::remove(errPath_.c_str());
    }
    pid_t pid() const { return pid_; }
    // The exit status once the driver has ended, within `seconds`; nothing
    // (and the driver killed) when it has not.
    std::optional<int> wait(double seconds = 120)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0 && !status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            } else if (std::chrono::steady_clock::now() > end) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return status_;
    }
    std::string err() const { return readFile(errPath_); }

    static std::string tempPath(const char* what)
    {
        static int count = 0;
        return ::testing::TempDir() + "cli_test_" + std::to_string(getpid()) + "_" + what + std::to_string(++count);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string errPath_;
};

struct DirectRun {
    std::string out, err;
    int exitCode = -1;  // -1: ended by a signal or not at all
};

DirectRun direct(const std::vector<std::string>& args, const std::string& outPath = "")
{
    const std::string path = outPath.empty() ? Started::tempPath("out") : outPath;
    Started run(args, path);
    DirectRun r;
    const std::optional<int> status = run.wait();
    if (status && WIFEXITED(*status)) r.exitCode = WEXITSTATUS(*status);
    r.err = run.err();
    if (outPath.empty()) {
        r.out = readFile(path);
        std::remove(path.c_str());
    }
    return r;
}

// The b and L lines of `state` after `setb 0 TEXT setL 1 TEXT`.
std::string valueLines(const DirectRun& r)
{
    std::string lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("b=", 0) == 0 || l.rfind("L=", 0) == 0) lines += l + "\n";
    return lines;
}

}  // namespace

TEST(Driver, HeuristicOnAFreshStart)
{
    const DriverRun r = cli({"compute", "print"});
    ASSERT_EQ(r.exitCode, 0);
    const auto f = r.fields();
    EXPECT_EQ(f.at("HCmax"), "4591.509765625");
    EXPECT_EQ(f.at("wynikh"), "  7  1  3  4  9  2  5  0  8  6");
    EXPECT_EQ(f.at("wynikAG"), f.at("GCmax"));
    EXPECT_EQ(f.at("wynik1").substr(0, 3), "   ");
    EXPECT_EQ(f.at("PZCmax"), "PZCmax");  // the other command's fields stay
    EXPECT_EQ(f.at("a1"), "");
}

TEST(Driver, EnumerationOfSixJobs)
{
    const DriverRun r = cli({"set", "MaskEdit1", "6", "enumerate", "print"});
    ASSERT_EQ(r.exitCode, 0);
    const auto f = r.fields();
    EXPECT_EQ(f.at("PZCmax"), "2571.74243164063");
    EXPECT_EQ(f.at("wynikpz"), "  1  3  4  2  0  5");
    EXPECT_EQ(f.at("HCmax"), "HCmax");
    EXPECT_EQ(f.at("pmx1"), "2");
    EXPECT_EQ(f.at("pmx2"), "4");
}

TEST(Driver, SameStepsSameTexts)
{
    const std::vector<std::string> steps = {"set", "MaskEdit1", "8", "preset", "3", "draw", "set", "los", "400",
                                            "set", "prodzicielska", "80", "compute", "print"};
    DriverRun a = cli(steps), b = cli(steps);
    auto fa = a.fields(), fb = b.fields();
    fa.erase("TimeClock");
    fb.erase("TimeClock");
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa.at("a1"), "");
}

TEST(Driver, ErrorsAndReportsInTheOrderTheyHappen)
{
    const DriverRun r = cli({"set", "los", "abc", "set", "a15", "5", "set", "e1", "100", "set", "e1", "EE",
                       "set", "MaskEdit1", "6", "set", "e1", "0", "setL", "0", "0", "enumerate"});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> want = {
        "error: 'abc' is not a valid integer value.",
        "error: 'abc' is not a valid integer value.",
        "error: field a15 is disabled",
        "error: 'EE' is not a valid integer value.",
        // A job with e = 0 and L = 0 first in an order: one report per command.
        "report: pow: DOMAIN error",
    };
    EXPECT_EQ(r.lines(), want);
}

TEST(Driver, StateListing)
{
    const DriverRun r = cli({"setb", "3", "0.25", "preset", "2", "state"});
    ASSERT_EQ(r.exitCode, 0);
    const auto f = r.fields();
    EXPECT_EQ(f.at("n"), "10");
    EXPECT_EQ(f.at("preset"), "2");
    EXPECT_EQ(f.at("aMax"), "500");
    EXPECT_EQ(f.at("bMax"), "0.0500000007450581");
    EXPECT_EQ(f.at("b").substr(0, 60),
              std::string("0.0599999986588955 0.0199999995529652 0.0450000017881393 0.25").substr(0, 60));
    EXPECT_EQ(f.at("e"), "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
    EXPECT_EQ(f.at("bestSeq"), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19");
}

TEST(Driver, StepsThatCannotBeReadChangeNothingAndExitWithTwo)
{
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"bogus"}, {"set"}, {"set", "los"}, {"set", "HCmax", "1"}, {"set", "a21", "1"}, {"preset", "5"},
             {"setb", "20", "1"}, {"setb", "1", "x"}, {"setL", "1"}, {"print", "set", "nofield", "1"}}) {
        const DriverRun r = cli(bad, true);
        EXPECT_EQ(r.exitCode, 2) << bad[0];
        // All steps are read before any runs: nothing was printed by a step.
        EXPECT_EQ(r.out.find("HCmax="), std::string::npos);
        EXPECT_NE(r.out.find("usage:"), std::string::npos);
    }
    const DriverRun help = cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("set FIELD TEXT"), std::string::npos);
}

TEST(Driver, VersionIsTheProjectsAndRunsNoStep)
{
    const DriverRun r = cli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    const auto lines = r.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string("learnsched-cli ") + LEARNSCHED_VERSION);
    EXPECT_EQ(r.out.find("HCmax="), std::string::npos);
    // Anywhere else it is a step that cannot be read.
    EXPECT_EQ(cli({"print", "--version"}).exitCode, 2);
}

// ------------------------------------------------------ seeded runs, trace

namespace {
// Every field but the two times.
std::map<std::string, std::string> withoutTimes(std::map<std::string, std::string> f)
{
    f.erase("TimeClock");
    f.erase("TimeClockPZ");
    return f;
}
std::vector<std::string> traceLines(const DriverRun& r)
{
    std::vector<std::string> t;
    for (const auto& l : r.lines())
        if (l.rfind("trace=", 0) == 0) t.push_back(l);
    return t;
}
const std::vector<std::string> kSmallRun = {"set", "los", "300", "set", "prodzicielska", "60", "set", "lpokolen", "4"};
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

// A seeded run replays in another process: the same texts, the same trace.
TEST(Driver, SeededRunGivesTheSameTextsInTwoProcesses)
{
    const auto steps = kSmallRun + std::vector<std::string>{"draw", "seed", "3141592653", "compute", "trace", "print"};
    const DriverRun a = cli(steps), b = cli(steps);
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_EQ(withoutTimes(a.fields()), withoutTimes(b.fields()));
    EXPECT_EQ(traceLines(a), traceLines(b));
    // Another seed gives another run on the same instance.
    auto other = steps;
    other[other.size() - 4] = "3141592654";
    const DriverRun c = cli(other);
    EXPECT_EQ(c.fields().at("HCmax"), a.fields().at("HCmax"));
    EXPECT_NE(c.fields().at("wynik1"), a.fields().at("wynik1"));
}

// seed 22695478 is the state at start: it changes nothing. A seed set after
// a draw replays the run the draw's stream would not.
TEST(Driver, SeedOfTheStartStateChangesNothing)
{
    const auto plain = cli(kSmallRun + std::vector<std::string>{"compute", "print"});
    const auto seeded = cli(std::vector<std::string>{"seed", "22695478"} + kSmallRun +
                            std::vector<std::string>{"compute", "print"});
    EXPECT_EQ(withoutTimes(seeded.fields()), withoutTimes(plain.fields()));
    // The run after a draw, replayed by its seed: the draw's 40 values took
    // the stream from 22695478 on to this state.
    std::uint32_t state = 22695478u;
    for (int k = 0; k < 40; ++k) state = state * 22695477u + 1u;
    const auto afterDraw = cli(kSmallRun + std::vector<std::string>{"draw", "compute", "print"});
    const auto replay = cli(kSmallRun + std::vector<std::string>{"draw", "seed", std::to_string(state), "compute", "print"});
    EXPECT_EQ(withoutTimes(replay.fields()), withoutTimes(afterDraw.fields()));
}

TEST(Driver, TraceLinesOnePerGeneration)
{
    EXPECT_TRUE(traceLines(cli({"trace"})).empty());
    const DriverRun r = cli(kSmallRun + std::vector<std::string>{"compute", "trace", "print"});
    const std::vector<std::string> t = traceLines(r);
    ASSERT_EQ(t.size(), 5u);
    for (std::size_t g = 0; g < t.size(); ++g) {
        std::istringstream line(t[g].substr(6));
        int generation = -1;
        std::string best, mean, worst, extra;
        line >> generation >> best >> mean >> worst;
        EXPECT_EQ(generation, static_cast<int>(g));
        EXPECT_FALSE(line >> extra) << t[g];
        EXPECT_LE(std::stod(best), std::stod(mean));
        EXPECT_LE(std::stod(mean), std::stod(worst));
    }
    // The last generation's best and worst are the shown rank 0 and last rank.
    std::istringstream last(t.back().substr(6));
    int g;
    std::string best, mean, worst;
    last >> g >> best >> mean >> worst;
    EXPECT_EQ(best, r.fields().at("GCmax"));
    EXPECT_EQ(worst, r.fields().at("G4Cmax"));
}

TEST(Driver, UnreadableSeedsExitWithTwo)
{
    for (const char* bad : {"-1", "4294967296", "99999999999", "abc", "1.5", "+5", "0x10", " 7", ""}) {
        const DriverRun r = cli({"seed", bad, "print"}, true);
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << bad;
    }
    EXPECT_EQ(cli({"seed", "4294967295", "seed", "0", "compute"}).exitCode, 0);
    EXPECT_EQ(cli({"load"}, true).exitCode, 2);
}

TEST(Driver, SaveAndLoadReplayAnInstance)
{
    const std::string file = "/tmp/learnsched_cli_" + std::to_string(::getpid()) + ".txt";
    const DriverRun saved = cli({"preset", "2", "set", "MaskEdit1", "9", "draw", "save", file, "state", "print"});
    const DriverRun loaded = cli({"load", file, "state", "print"});
    std::remove(file.c_str());
    ASSERT_EQ(saved.exitCode, 0);
    ASSERT_EQ(loaded.exitCode, 0);
    auto s = saved.fields(), l = loaded.fields();
    for (const char* key : {"n", "MaskEdit1", "pmx1", "pmx2", "a1", "e1", "a9", "e9", "a10"})
        EXPECT_EQ(l.at(key), s.at(key)) << key;
    // The first nine jobs' stored values; jobs 10..20 keep the defaults.
    for (const char* key : {"a", "b", "e", "L"}) {
        std::istringstream sv(s.at(key)), lv(l.at(key));
        std::vector<std::string> x, y;
        for (std::string w; sv >> w;) x.push_back(w);
        for (std::string w; lv >> w;) y.push_back(w);
        ASSERT_EQ(x.size(), 20u);
        EXPECT_EQ(std::vector<std::string>(y.begin(), y.begin() + 9), std::vector<std::string>(x.begin(), x.begin() + 9)) << key;
    }
}

TEST(Driver, FilesThatCannotBeReadOrWrittenAreErrorsAndTheSessionGoesOn)
{
    const DriverRun r = cli({"load", "/nonexistent/x.txt", "save", "/nonexistent/dir/x.txt", "set", "MaskEdit1", "6",
                             "enumerate", "print"});
    // The later steps ran; the failures still show in the exit code.
    ASSERT_EQ(r.exitCode, 1);
    const auto lines = r.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error: Nie można otworzyć pliku /nonexistent/x.txt: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("error: Nie można zapisać pliku /nonexistent/dir/x.txt: ", 0), 0u) << lines[1];
    EXPECT_EQ(r.fields().at("PZCmax"), "2571.74243164063");
    // A directory, a device and a FIFO are refused at once, each as what it
    // is, never read as an empty file or waited on.
    const std::string fifo = ::testing::TempDir() + "cli-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const DriverRun odd = cli({"load", "/tmp", "load", "/dev/zero", "load", fifo, "save", "/dev/null", "print"});
    ::unlink(fifo.c_str());
    EXPECT_EQ(odd.exitCode, 1);
    const auto oddLines = odd.lines();
    ASSERT_GE(oddLines.size(), 4u);
    EXPECT_NE(oddLines[0].find("to jest katalog"), std::string::npos) << oddLines[0];
    EXPECT_NE(oddLines[1].find("to nie jest zwykły plik"), std::string::npos) << oddLines[1];
    EXPECT_NE(oddLines[2].find("to nie jest zwykły plik"), std::string::npos) << oddLines[2];
    EXPECT_NE(oddLines[3].find("Nie można zapisać pliku /dev/null: to nie jest zwykły plik"), std::string::npos)
        << oddLines[3];
    EXPECT_EQ(odd.fields().at("MaskEdit1"), "10");  // nothing loaded
    // A save keeps the old file's permissions and leaves nothing beside it.
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("cli-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "x.txt").string();
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    EXPECT_EQ(cli({"save", target}).exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

// setb/setL values of any length the system lets through one argument
// (128 KiB): the value, read as the short text of the same number reads, or
// exit 2 with the usage. None may crash the driver.
TEST(Driver, ValuesOfAnyLengthAreReadOrRefused)
{
    const std::size_t longest = 128 * 1024 - 1;  // the kernel's limit of one argument, with its NUL
    struct Case {
        std::string text;
        std::optional<std::string> sameAs;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {"0." + std::string(30000, '1'), "0.1111111111111111111"},
        {"0." + std::string(longest - 2, '3'), "0.3333333333333333333"},
        {"+" + std::string(longest - 4, '0') + ".5", "0.5"},
        {"1" + std::string(30000, '0') + "e-30000", "1"},
        {"-." + std::string(30000, '0') + "25e+30001", "-2.5"},
        {"2.5E-" + std::string(50000, '0') + "1", "0.25"},
        {"1e-" + std::string(50000, '9'), "0"},
        {"-1e-" + std::string(50000, '9'), "-0"},
        {"+.5e+1", "5"},
        {"7.", "7"},
        {"1e" + std::string(50000, '9'), std::nullopt},  // beyond single precision
        {"3.5e38", std::nullopt},
        {std::string(longest, 'x'), std::nullopt},
        {std::string(longest - 1, '1') + "x", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"e5", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5.2", std::nullopt},
        {"1,5", std::nullopt},
        {"++1", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e5e5", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string shown = c.text.size() > 40 ? c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) +
                                                           " chars)"
                                                     : c.text;
        const DirectRun r = direct({"setb", "0", c.text, "setL", "1", c.text, "state"});
        if (!c.sameAs) {
            EXPECT_EQ(r.exitCode, 2) << shown;
            EXPECT_EQ(r.out, "") << shown;
            EXPECT_NE(r.err.find("usage: learnsched-cli"), std::string::npos) << shown;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << shown << "\n" << r.err.substr(0, 300);
        const DirectRun reference = direct({"setb", "0", *c.sameAs, "setL", "1", *c.sameAs, "state"});
        ASSERT_EQ(reference.exitCode, 0) << *c.sameAs;
        EXPECT_EQ(valueLines(r), valueLines(reference)) << shown;
        EXPECT_NE(valueLines(r), "") << shown;
    }    // The same for the seed step.
    for (const std::string& seed : {std::string(longest, '7'), std::string("4294967296"), std::string("-1")}) {
        const DirectRun r = direct({"seed", seed, "print"});
        EXPECT_EQ(r.exitCode, 2) << seed.size();
        EXPECT_NE(r.err.find("usage: learnsched-cli"), std::string::npos);
    }
}

TEST(Driver, NoStepsPrintsTheUsageAndExitsWithTwo)
{
    const DirectRun r = direct({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: learnsched-cli STEP...", 0), 0u) << r.err;
}

// A typed text with a line break, a carriage return or a backslash: every
// field and every message stays on its one line, the three written as \n,
// \r and \\.
TEST(Driver, TypedLineBreaksStayOnTheirLine)
{
    const DirectRun plain = direct({"print"});
    std::set<std::string> names;
    for (const auto& [name, text] : DriverRun{plain.out}.fields()) names.insert(name);

    const DirectRun r = direct({"set", "a1", "1\n2", "set", "e1", "3\r\n", "set", "a2", "x\\n", "print"});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = DriverRun{r.out}.lines();
    ASSERT_EQ(lines.size(), names.size() + 3) << r.out;
    EXPECT_EQ(lines[0], "error: '1\\n2' is not a valid floating point value.");
    EXPECT_EQ(lines[1], "error: '3\\r\\n' is not a valid integer value.");
    EXPECT_EQ(lines[2], "error: 'x\\\\n' is not a valid floating point value.");
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const std::string name = lines[k].substr(0, lines[k].find('='));
        EXPECT_EQ(names.count(name), 1u) << lines[k];
    }
    const auto f = DriverRun{r.out}.fields();
    EXPECT_EQ(f.at("a1"), "1\\n2");
    EXPECT_EQ(f.at("e1"), "3\\r\\n");
    EXPECT_EQ(f.at("a2"), "x\\\\n");
    EXPECT_EQ(f.at("HCmax"), "HCmax");

    const DirectRun help = direct({"--help"});
    EXPECT_NE(help.out.find("a line\nfeed as \\n"), std::string::npos) << help.out;
}

// Output that cannot be written is an error with its cause on stderr, not
// a silent success.
TEST(Driver, AFailedWriteIsReportedWithANonZeroExit)
{
    const DirectRun r = direct({"print", "compute", "print"}, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("learnsched-cli: zapis wyników na standardowe wyjście nie powiódł się: No space left on "
                         "device."),
              std::string::npos)
        << r.err;
}

// SIGINT or SIGTERM during a long step (the literal enumeration of ten
// jobs, some 20 s): the driver ends at the command's next check with the
// lines of every finished step written, and exit code 128 + the signal.
TEST(Driver, AStopSignalKeepsTheFinishedStepsAndEndsWithItsCode)
{
    const std::string firstPrint = direct({"print"}).out;
    ASSERT_NE(firstPrint.find("\ne20=\n"), std::string::npos);
    for (const int signo : {SIGINT, SIGTERM}) {
        const std::string outPath = Started::tempPath("signal");
        Started run({"print", "set", "e1", "0", "enumerate", "print"}, outPath);
        ASSERT_GT(run.pid(), 0);
        // The first step's lines are written as it ends.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readFile(outPath).size() < firstPrint.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(readFile(outPath), firstPrint) << "signal " << signo;
        ASSERT_EQ(kill(run.pid(), signo), 0);
        const std::optional<int> status = run.wait(20);
        ASSERT_TRUE(status.has_value()) << "still running after signal " << signo;
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + signo);
        EXPECT_EQ(readFile(outPath), firstPrint) << "signal " << signo;
        std::remove(outPath.c_str());
    }
}
