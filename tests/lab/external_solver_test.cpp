// External solvers as real processes: small shell scripts written at test
// time play the solvers, well and badly behaved, and the lab's answer to
// each is checked in the store, in the report and through learnsched-lab.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "lab/experiment.h"
#include "lab/external_solver.h"
#include "lab/report.h"
#include "lab/runner.h"
#include "lab/solver_run.h"
#include "lab/store.h"
#include "model/errors.h"
#include "model/evaluation.h"
#include "model/instance_file.h"
#include "temp_dir.h"

using namespace learnsched;
using namespace learnsched::lab;
using learnsched::lab::testing::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// A solver script: /bin/sh runs `body`, in which @DIR@ is the test's folder.
void writeScript(const std::string& path, const std::string& body, const std::string& dir)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << replaceAll(body, "@DIR@", dir) << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

// Whether the process has ended: no such process, or a zombie that its new
// parent has yet to reap (it is no longer ours to wait for).
bool ended(pid_t pid)
{
    for (int i = 0; i < 250; ++i) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!f || !std::getline(f, stat)) return true;
        const auto paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Every pid listed in the file, one a line.
std::vector<pid_t> pidsIn(const std::string& path)
{
    std::vector<pid_t> pids;
    for (const auto& l : linesOf(readText(path))) pids.push_back(static_cast<pid_t>(std::stol(l)));
    return pids;
}

// The scratch folders of the runs go where TMPDIR says while this lives.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::string& dir)
    {
        std::filesystem::create_directories(dir);
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpdir()
    {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

bool emptyFolder(const std::string& dir) { return std::filesystem::is_empty(dir); }

// The experiment's head: two drawn instances of 6 jobs and one small
// configuration of the built-in genetic algorithm, c1.
const std::string kHead = R"([experiment]
name = "own"
seed = 5
replications = 1

[[instances]]
count = 2
n = 6
preset = 1
seed = 3

[parameters]
los = [60]
prodzicielska = [10]
lpokolen = [3]
)";

std::string solverTable(const std::string& name, const std::string& command, const std::string& timeLimit,
                        const std::string& more = "")
{
    return "\n[[solvers]]\nname = \"" + name + "\"\ncommand = [\"" + command + "\"]\ntime_limit = " + timeLimit + "\n" +
           more;
}

RunnerOptions quiet(int jobs, Shard shard = {})
{
    RunnerOptions o;
    o.jobs = jobs;
    o.shard = shard;
    o.progress = false;
    o.batchRuns = 3;
    return o;
}

// Everything the store holds of the built-in runs and the optima.
std::string builtInContent(const Store& s)
{
    std::ostringstream out;
    out.precision(17);
    for (const auto& i : s.instances())
        out << i.id << " " << (i.optimum ? i.optimum->cmax : -1.0f) << " " << (i.optimum ? i.optimum->order : "") << "\n";
    for (const auto& r : s.runs()) {
        if (!r.builtIn()) continue;
        const auto& o = r.outcome;
        out << r.instance << " " << r.config << " " << r.replicate << " " << r.seed << " " << statusName(o.status) << " "
            << o.heuristicCmax << " " << o.gaCmax << " " << o.hybridCmax << " " << o.cmax << " " << o.heuristicOrder
            << "|" << o.gaOrder << "|" << o.hybridOrder << "|" << o.order << "\n";
    }
    for (const auto& t : s.traces())
        out << t.instance << t.config << t.replicate << " " << t.row.generation << " " << t.row.best << " " << t.row.mean
            << " " << t.row.worst << "\n";
    return out.str();
}

float ownEvaluation(const Instance& jobs, const std::string& order)
{
    const auto o = parseOrder(order, jobs.n);
    EXPECT_TRUE(o) << order;
    HeuristicOrder seq{};
    for (int v = 0; v < jobs.n; ++v) seq[static_cast<std::size_t>(v)] = (*o)[static_cast<std::size_t>(v)];
    return evaluateOrder(stateOf(jobs, RunParameters{}), seq.data(), nullptr);
}

Configuration solverConfiguration(const std::string& program, double timeLimit)
{
    Configuration c;
    c.id = c.solver = "probe";
    c.command = {program};
    c.executable = program;
    c.timeLimit = timeLimit;
    return c;
}

Instance sixJobs() { return drawInstances(3, 6, presetRanges(1), 1).at(0); }

// What a solver writing many lines on standard error leaves in its tail.
std::string diagnosticLines()
{
    std::string s;
    for (int i = 0; i < 300; ++i) s += "diagnostic line " + std::to_string(i) + " of the solver\n";
    return s;
}

}  // namespace

TEST(SolverOutput, OnlyTheProtocolsLinesMakeAnAnswer)
{
    struct Case {
        const char* output;
        const char* error;  // a part of the error; nullptr: a valid answer
        std::vector<int> order;
        std::optional<double> claimed;
        std::size_t tracePoints;
    };
    const Case cases[] = {
        {"order 2 0 1\n", nullptr, {2, 0, 1}, std::nullopt, 0},
        {"order 2 0 1", nullptr, {2, 0, 1}, std::nullopt, 0},
        {"\r\n\n  order\t2 0  1 \r\n\r\ncmax 5.5\r\n", nullptr, {2, 0, 1}, 5.5, 0},
        {"trace 0 10\ntrace 0.5 9\ntrace 0.5 9\ntrace 2 -1e3\norder 1 2 0\ncmax -1000\n", nullptr, {1, 2, 0}, -1000.0, 4},
        {"", "brak wiersza order", {}, std::nullopt, 0},
        {"\n \n", "brak wiersza order", {}, std::nullopt, 0},
        {"cmax 3\n", "brak wiersza order", {}, std::nullopt, 0},
        {"order 0 1 2\norder 0 1 2\n", "dwa wiersze order", {}, std::nullopt, 0},
        {"order 0 1 2\ncmax 3\ncmax 3\n", "dwa wiersze cmax", {}, std::nullopt, 0},
        {"order 0 1\n", "order ma 2 zadań, a instancja 3", {}, std::nullopt, 0},
        {"order\n", "order ma 0 zadań", {}, std::nullopt, 0},
        {"order 0 1 2 0\n", "permutacją", {}, std::nullopt, 0},
        {"order 0 1 3\n", "permutacją", {}, std::nullopt, 0},
        {"order -1 0 1\n", "permutacją", {}, std::nullopt, 0},
        {"order 0 1 1\n", "permutacją", {}, std::nullopt, 0},
        {"order 0 1 2.0\n", "permutacją", {}, std::nullopt, 0},
        {"order +1 0 2\n", "permutacją", {}, std::nullopt, 0},
        {"order 0x1 0 2\n", "permutacją", {}, std::nullopt, 0},
        {"order 0,1,2\n", "permutacją", {}, std::nullopt, 0},
        {"order 0 1 99999999999999999999\n", "permutacją", {}, std::nullopt, 0},
        {"cmax\norder 0 1 2\n", "wiersz 1: oczekiwano \u201ecmax LICZBA\u201d", {}, std::nullopt, 0},
        {"order 0 1 2\ncmax abc\n", "wiersz 2", {}, std::nullopt, 0},
        {"order 0 1 2\ncmax 1 2\n", "cmax LICZBA", {}, std::nullopt, 0},
        {"order 0 1 2\ncmax inf\n", "cmax LICZBA", {}, std::nullopt, 0},
        {"order 0 1 2\ncmax nan\n", "cmax LICZBA", {}, std::nullopt, 0},
        {"trace 1\norder 0 1 2\n", "trace SEKUNDY CMAX", {}, std::nullopt, 0},
        {"trace 1 2 3\norder 0 1 2\n", "trace SEKUNDY CMAX", {}, std::nullopt, 0},
        {"trace x 2\norder 0 1 2\n", "trace SEKUNDY CMAX", {}, std::nullopt, 0},
        {"trace -1 2\norder 0 1 2\n", "trace SEKUNDY CMAX", {}, std::nullopt, 0},
        {"trace 1 nan\norder 0 1 2\n", "trace SEKUNDY CMAX", {}, std::nullopt, 0},
        {"trace 1 5\ntrace 0.5 4\norder 0 1 2\n", "wiersz 2: trace musi mieć czasy niemalejące", {}, std::nullopt, 0},
        {"trace 1 5\ntrace 2 6\norder 0 1 2\n", "wiersz 2: trace musi mieć czasy niemalejące i wartości nierosnące", {},
         std::nullopt, 0},
        // Anything for people belongs on standard error, and the message says so.
        {"starting search\norder 0 1 2\n", "wiersz 1 \u201estarting search\u201d nie należy do protokołu", {}, std::nullopt, 0},
        {"order 0 1 2\nbest so far: 7\n", "standardowego wyjścia błędów (stderr)", {}, std::nullopt, 0},
        {"Order 0 1 2\n", "stderr", {}, std::nullopt, 0},
        {"ORDER 0 1 2\n", "stderr", {}, std::nullopt, 0},
        {"order 0 1 2\n\x01\x02\n", "stderr", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const SolverAnswer a = parseSolverOutput(c.output, 3);
        SCOPED_TRACE(::testing::Message() << "output: " << ::testing::PrintToString(std::string(c.output)));
        if (!c.error) {
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.order, c.order);
            EXPECT_EQ(a.claimedCmax, c.claimed);
            EXPECT_EQ(a.trace.size(), c.tracePoints);
        } else {
            EXPECT_NE(a.error.find(c.error), std::string::npos) << a.error;
        }
    }
    // The trace as printed, in its order.
    const SolverAnswer t = parseSolverOutput("trace 0 10\ntrace 0.25 9.5\norder 0 1 2\n", 3);
    ASSERT_EQ(t.trace.size(), 2u);
    EXPECT_EQ(t.trace[1].seconds, 0.25);
    EXPECT_EQ(t.trace[1].cmax, 9.5);
}

TEST(SolverTables, ErrorsNameTheFileAndTheLine)
{
    TempDir dir("lab-solver-tables");
    writeScript(dir / "solvers/ok.sh", "echo order", dir.path());
    std::ofstream(dir / "solvers/plain.txt") << "not a program\n";
    const int head = static_cast<int>(std::count(kHead.begin(), kHead.end(), '\n'));
    // The table starts on line head + 2 (after a blank line); `line` counts
    // from its [[solvers]] line = 1.
    auto table = [](const std::string& name, const std::string& command, const std::string& limit,
                    const std::string& more = "") { return solverTable(name, command, limit, more); };
    struct Case {
        std::string tables;
        int line;
        const char* says;
    };
    const std::vector<Case> cases = {
        {table("a", "solvers/ok.sh", "1", "colour = \"red\"\n"), 5, "colour"},
        {"\n[[solvers]]\nname = \"a\"\ntime_limit = 1\n", 1, "command"},
        {"\n[[solvers]]\nname = \"a\"\ncommand = []\ntime_limit = 1\n", 3, "command"},
        {"\n[[solvers]]\nname = \"a\"\ncommand = \"solvers/ok.sh --x\"\ntime_limit = 1\n", 3, "nigdy wiersz powłoki"},
        {"\n[[solvers]]\nname = \"a\"\ncommand = [\"\"]\ntime_limit = 1\n", 3, "puste"},
        {"\n[[solvers]]\nname = \"a\"\ncommand = [\"solvers/ok.sh\", 3]\ntime_limit = 1\n", 3, "oczekiwano tekstu"},
        {"\n[[solvers]]\nname = \"a\"\ncommand = [\"solvers/ok.sh\"]\n", 1, "time_limit"},
        {table("a", "solvers/ok.sh", "0"), 4, "time_limit"},
        {table("a", "solvers/ok.sh", "-1.5"), 4, "time_limit"},
        {table("a", "solvers/ok.sh", "\"2\""), 4, "time_limit"},
        {table("a", "solvers/ok.sh", "nan"), 4, "time_limit"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\ntenure = [5]\nmoves = []\n"), 7, "moves"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\ntenure = 5\n"), 6, "tenure"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\ntenure = [true]\n"), 6, "tenure"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\nmode = [\"a\\nb\"]\n"), 6, "mode"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\n\"bad name\" = [1]\n"), 6, "bad name"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\ninstance = [1]\n"), 6, "zarezerwowany"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\nx = [1]\nseed = [1]\n"), 7, "zarezerwowany"},
        {table("a", "solvers/ok.sh", "1", "[solvers.parameters]\ntime-limit = [1]\n"), 6, "zarezerwowany"},
        {"\n[[solvers]]\ncommand = [\"solvers/ok.sh\"]\ntime_limit = 1\n", 1, "name"},
        {table("a b", "solvers/ok.sh", "1"), 2, "a b"},
        {table("", "solvers/ok.sh", "1"), 2, "nazwa"},
        {table("x/y", "solvers/ok.sh", "1"), 2, "x/y"},
        {table("genetic", "solvers/ok.sh", "1"), 2, "zarezerwowana"},
        {table("c1", "solvers/ok.sh", "1"), 1, "c1"},
        {table("a", "solvers/ok.sh", "1") + table("a", "solvers/ok.sh", "2"), 7, "powtórzony"},
        // Not found: on the PATH for a bare word, from the experiment's folder
        // for a word with a '/' (never from the working folder, never on the
        // PATH), and a file that is not executable.
        {table("a", "no-such-solver-anywhere", "1"), 3, "PATH"},
        {table("a", "solvers/missing.sh", "1"), 3, "solvers/missing.sh"},
        {table("a", "ok.sh", "1"), 3, "PATH"},
        {table("a", "solvers/plain.txt", "1"), 3, "plain.txt"},
        {table("a", "solvers", "1"), 3, "PATH"},
        {table("a", "./solvers", "1"), 3, "./solvers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tables);
        const std::string prefix = "own.toml:" + std::to_string(head + 1 + c.line) + ": ";
        try {
            parseExperiment(kHead + c.tables, "own.toml", dir.path());
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.substr(0, prefix.size()), prefix) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }

    // Found: relative to the experiment's folder, whatever the working
    // folder; a bare word on the PATH.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path("/");
    const Experiment ex =
        parseExperiment(kHead + table("a", "solvers/ok.sh", "1") + table("b", "sh", "1"), "own.toml", dir.path());
    std::filesystem::current_path(cwd);
    ASSERT_EQ(ex.configurations.size(), 3u);
    EXPECT_EQ(ex.configurations[1].executable, dir / "solvers/ok.sh");
    EXPECT_EQ(ex.configurations[1].command, std::vector<std::string>{"solvers/ok.sh"});
    const std::string sh = ex.configurations[2].executable;
    EXPECT_EQ(sh.front(), '/');
    EXPECT_EQ(std::filesystem::path(sh).filename(), "sh");
}

TEST(SolverTables, ConfigurationsAndTheirParameterTextsFollowTheFile)
{
    const std::string text = kHead + R"(
[[solvers]]
name = "tabu"
command = ["sh", "-c", "exit 0"]
time_limit = 2
[solvers.parameters]
tenure = [5, -7, 9007199254740993]
alpha = [0.1, 1e-3, 1.0, 1e300]
mode = ["a b", "żółw", "--x"]

[[solvers]]
name = "plain"
command = ["sh"]
time_limit = 0.25

[[solvers]]
name = "single_value"
command = ["sh"]
time_limit = 1
[solvers.parameters]
z = ["only"]
)";
    const Experiment ex = parseExperiment(text, "own.toml", ".");
    // The built-in configuration keeps its name; then tabu's 3 x 4 x 3, the
    // last key varying fastest; a solver without parameters is its own
    // name, one with parameters has :c1 even for one combination.
    std::vector<std::string> ids;
    for (const auto& c : ex.configurations) ids.push_back(c.id);
    ASSERT_EQ(ids.size(), 1u + 36u + 2u);
    EXPECT_EQ(ids[0], "c1");
    EXPECT_TRUE(ex.configurations[0].builtIn());
    EXPECT_EQ(ids[37], "plain");
    EXPECT_EQ(ids[38], "single_value:c1");
    // Integers in decimal (not through a double), floats in their shortest
    // round-trip text, strings as written.
    const std::vector<std::string> tenure = {"5", "-7", "9007199254740993"};
    const std::vector<std::string> alpha = {"0.1", "0.001", "1", "1e+300"};
    const std::vector<std::string> mode = {"a b", "żółw", "--x"};
    int k = 1;
    for (const auto& t : tenure)
        for (const auto& a : alpha)
            for (const auto& m : mode) {
                const Configuration& c = ex.configurations[static_cast<std::size_t>(k)];
                EXPECT_EQ(c.id, "tabu:c" + std::to_string(k));
                EXPECT_EQ(c.solver, "tabu");
                EXPECT_EQ(c.parameters, (std::vector<std::pair<std::string, std::string>>{
                                            {"tenure", t}, {"alpha", a}, {"mode", m}}))
                    << c.id;
                EXPECT_EQ(c.command, (std::vector<std::string>{"sh", "-c", "exit 0"}));
                EXPECT_EQ(c.timeLimit, 2.0);
                ++k;
            }
    EXPECT_TRUE(ex.configurations[37].parameters.empty());
    EXPECT_EQ(ex.configurations[37].timeLimit, 0.25);
    EXPECT_EQ(ex.configurations[38].parameters, (std::vector<std::pair<std::string, std::string>>{{"z", "only"}}));

    // Without a table of parameters, a file with solvers runs only them; an
    // inline table of parameters keeps the file's order too.
    const std::string head = kHead.substr(0, kHead.find("[parameters]"));
    const Experiment solversOnly =
        parseExperiment(head + R"([[solvers]]
name = "inline"
command = ["sh"]
time_limit = 1
parameters = { zeta = [1], alpha = [2, 3] }
)",
                        "own.toml", ".");
    ASSERT_EQ(solversOnly.configurations.size(), 2u);
    EXPECT_EQ(solversOnly.configurations[0].id, "inline:c1");
    EXPECT_EQ(solversOnly.configurations[1].parameters,
              (std::vector<std::pair<std::string, std::string>>{{"zeta", "1"}, {"alpha", "3"}}));
}

// What a solver receives: its argv (the command's words, then --instance,
// --seed, --time-limit and the parameters in the file's order), a fresh
// scratch folder holding the instance as its working folder, removed
// afterwards, standard input from /dev/null, nothing else of the lab's open,
// the lab's environment.
TEST(ExternalSolvers, ASolverReceivesItsArgumentsInAFreshFolder)
{
    TempDir dir("lab-solver-argv");
    ScopedTmpdir tmp(dir / "scratch");
    ::setenv("LEARNSCHED_TEST_MARK", "marked 42", 1);
    writeScript(dir / "solvers/dump.sh", R"sh(fds=$(readlink /proc/self/fd/1; find /proc/$$/fd -mindepth 1 -printf '%f %l\n')
printf '%s\n' "$fds" > @DIR@/fds.txt
for a in "$@"; do printf '%s\n' "$a"; done > @DIR@/argv.txt
pwd -P > @DIR@/cwd.txt
ls -A > @DIR@/ls.txt
readlink /proc/$$/fd/0 > @DIR@/stdin.txt
printf '%s\n' "$LEARNSCHED_TEST_MARK" > @DIR@/env.txt
cp "$5" @DIR@/instance-copy.txt
echo "order 0 1 2 3 4 5")sh",
                dir.path());
    const std::string tables = R"(
[[solvers]]
name = "dump"
command = ["solvers/dump.sh", "--verbose=0", "two words", ""]
time_limit = 2.5
[solvers.parameters]
tenure = [5]
alpha = [0.1]
mode = ["a b"]
big = [9007199254740993]
)";
    const std::string head = kHead.substr(0, kHead.find("[parameters]"));
    Experiment ex = parseExperiment(head + tables, "own.toml", dir.path());
    ex.instances.resize(1);
    {
        Store s(dir / "s.sqlite", Store::Mode::Write);
        runExperiment(ex, "own.toml", s, labRun, solverOptimum, quiet(1));
    }
    ::unsetenv("LEARNSCHED_TEST_MARK");
    Store s(dir / "s.sqlite", Store::Mode::Read);
    const auto runs = s.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].ok()) << runs[0].outcome.message;

    const std::string cwd = linesOf(readText(dir / "cwd.txt")).at(0);
    EXPECT_EQ(std::filesystem::path(cwd).parent_path(), std::filesystem::canonical(dir / "scratch"));
    EXPECT_FALSE(std::filesystem::exists(cwd));
    EXPECT_TRUE(emptyFolder(dir / "scratch"));
    EXPECT_EQ(readText(dir / "ls.txt"), "instance.txt\n");
    const std::vector<std::string> expected = {"--verbose=0", "two words", "",
                                               "--instance", cwd + "/instance.txt",
                                               "--seed", std::to_string(runs[0].seed),
                                               "--time-limit", "2.5",
                                               "--tenure", "5",
                                               "--alpha", "0.1",
                                               "--mode", "a b",
                                               "--big", "9007199254740993"};
    EXPECT_EQ(linesOf(readText(dir / "argv.txt")), expected);
    EXPECT_EQ(readText(dir / "stdin.txt"), "/dev/null\n");
    EXPECT_EQ(readText(dir / "env.txt"), "marked 42\n");
    // The instance file as the lab wrote it, in today's format.
    EXPECT_TRUE(readInstanceFile(dir / "instance-copy.txt").sameJobs(ex.instances[0].jobs));
    // Nothing of the lab's is open in it: its three streams and what the
    // shell opened itself (its script, the pipe that read the listing).
    const auto listing = linesOf(readText(dir / "fds.txt"));
    ASSERT_GE(listing.size(), 4u);
    const std::string ownPipe = listing[0];
    std::map<int, std::string> fds;
    for (std::size_t k = 1; k < listing.size(); ++k) {
        const auto blank = listing[k].find(' ');
        fds[std::stoi(listing[k].substr(0, blank))] = listing[k].substr(blank + 1);
    }
    EXPECT_EQ(fds[0], "/dev/null");
    for (const auto& [fd, target] : fds)
        EXPECT_TRUE(fd <= 2 || target == dir / "solvers/dump.sh" || target == ownPipe) << readText(dir / "fds.txt");
    EXPECT_EQ(runs[0].seed, ex.seedOf({0, 0, 0}));
}

// The solvers of the table each get their status, with the exit code or
// signal, the message and the tail of standard error; the built-in runs of
// the same experiment are those of an experiment without these solvers.
TEST(ExternalSolvers, EveryBadSolverGetsItsStatusAndNothingElseChanges)
{
    TempDir dir("lab-solver-bad");
    ScopedTmpdir tmp(dir / "scratch");
    const std::string diagnostics = diagnosticLines();
    struct Case {
        std::string name, body, timeLimit;
        RunStatus status;
        int exitCode;
        std::string message;    // a part of the run's message
        std::string stderrTail;  // of the runs that are not ok
    };
    const std::vector<Case> cases = {
        {"good", "echo starting >&2; echo 'order 5 4 3 2 1 0'", "5", RunStatus::Ok, 0, "", ""},
        // Its first process ends; what it left running in its group ends too.
        {"daemon", "sleep 30 & echo $! >> @DIR@/daemon.pids; echo 'order 0 1 2 3 4 5'", "5", RunStatus::Ok, 0, "", ""},
        {"wrong-cmax", "echo 'order 0 1 2 3 4 5'; echo 'cmax 1'", "5", RunStatus::Ok, 0, "", ""},
        {"exits",
         "i=0; while [ $i -lt 300 ]; do echo \"diagnostic line $i of the solver\" >&2; i=$((i+1)); done; exit 3", "5",
         RunStatus::Failed, 3, "kod wyjścia 3", diagnostics.substr(diagnostics.size() - 4096)},
        {"signalled", "echo 'order 0 1 2 3 4 5'; echo bye >&2; kill -USR1 $$", "5", RunStatus::Failed, -SIGUSR1,
         "sygnałem " + std::to_string(SIGUSR1), "bye\n"},
        {"sleeps", "sleep 30 & echo $! >> @DIR@/sleeps.pids; echo waiting >&2; sleep 30", "0.5", RunStatus::Timeout,
         -SIGTERM, "limicie czasu 0.5 s", "waiting\n"},
        {"not-permutation", "echo 'order 0 1 2 3 4 4'", "5", RunStatus::Invalid, 0, "permutacją", ""},
        {"short", "echo 'order 0 1 2'", "5", RunStatus::Invalid, 0, "order ma 3 zadań, a instancja 6", ""},
        {"two-orders", "echo 'order 0 1 2 3 4 5'; echo 'order 5 4 3 2 1 0'", "5", RunStatus::Invalid, 0,
         "dwa wiersze order", ""},
        {"junk", "echo 'improved to 123'; echo 'order 0 1 2 3 4 5'", "5", RunStatus::Invalid, 0,
         "standardowego wyjścia błędów (stderr)", ""},
        {"flood", "echo 'order 0 1 2 3 4 5'; head -c 104857600 /dev/zero", "5", RunStatus::Invalid, -SIGKILL,
         "więcej niż 16 MiB na standardowym wyjściu", ""},
        {"silent", "exit 0", "5", RunStatus::Invalid, 0, "brak wiersza order", ""},
    };
    std::string tables;
    for (const auto& c : cases) {
        writeScript(dir / ("solvers/" + c.name + ".sh"), c.body, dir.path());
        tables += solverTable(c.name, "solvers/" + c.name + ".sh", c.timeLimit);
    }
    const Experiment ex = parseExperiment(kHead + tables, "own.toml", dir.path());
    const Experiment builtInOnly = parseExperiment(kHead, "plain.toml", dir.path());
    {
        Store s(dir / "all.sqlite", Store::Mode::Write);
        const auto sum = runExperiment(ex, "own.toml", s, labRun, solverOptimum, quiet(2));
        EXPECT_EQ(sum.completed, 2 * (1 + static_cast<std::int64_t>(cases.size())));
        EXPECT_EQ(sum.notOk, 2 * 9);
        EXPECT_FALSE(sum.stopped);
        Store p(dir / "plain.sqlite", Store::Mode::Write);
        runExperiment(builtInOnly, "plain.toml", p, labRun, solverOptimum, quiet(1));
    }
    const Store all(dir / "all.sqlite", Store::Mode::Read);
    const Store plain(dir / "plain.sqlite", Store::Mode::Read);
    EXPECT_EQ(builtInContent(all), builtInContent(plain));

    std::map<std::string, std::vector<RunRow>> byConfig;
    for (const auto& r : all.runs()) byConfig[r.config].push_back(r);
    std::map<std::string, Instance> jobs;
    for (const auto& i : all.instances()) jobs[i.id] = i.jobs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(byConfig[c.name].size(), 2u);
        for (const auto& r : byConfig[c.name]) {
            const RunOutcome& o = r.outcome;
            EXPECT_EQ(r.solver, c.name);
            EXPECT_EQ(o.status, c.status) << statusName(o.status) << ": " << o.message;
            EXPECT_EQ(o.exitCode, c.exitCode);
            EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
            EXPECT_EQ(o.stderrTail, c.stderrTail);
            EXPECT_GE(o.timeS, 0.0);
            if (r.ok()) {
                EXPECT_EQ(o.cmax, ownEvaluation(jobs[r.instance], o.order));
                EXPECT_EQ(r.mismatch(), c.name == "wrong-cmax");
            } else {
                EXPECT_TRUE(o.order.empty()) << o.order;
                EXPECT_FALSE(r.mismatch());
            }
        }
    }
    EXPECT_EQ(byConfig["good"][0].outcome.order, "5 4 3 2 1 0");
    EXPECT_EQ(byConfig["wrong-cmax"][0].outcome.claimedCmax, 1.0);
    EXPECT_FALSE(byConfig["good"][0].outcome.claimedCmax);
    EXPECT_GE(byConfig["sleeps"][0].outcome.timeS, 0.5);

    // The report counts them per configuration.
    const Report report = buildReport(all);
    std::map<std::string, std::array<std::size_t, 4>> counted;
    for (const auto& row : report.rows)
        if (row.n == "all" || row.n == "6") counted[row.config] = {row.failed, row.timeout, row.invalid, row.mismatch};
    EXPECT_EQ(counted["c1"], (std::array<std::size_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(counted["good"], (std::array<std::size_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(counted["wrong-cmax"], (std::array<std::size_t, 4>{0, 0, 0, 2}));
    EXPECT_EQ(counted["exits"], (std::array<std::size_t, 4>{2, 0, 0, 0}));
    EXPECT_EQ(counted["signalled"], (std::array<std::size_t, 4>{2, 0, 0, 0}));
    EXPECT_EQ(counted["sleeps"], (std::array<std::size_t, 4>{0, 2, 0, 0}));
    EXPECT_EQ(counted["junk"], (std::array<std::size_t, 4>{0, 0, 2, 0}));

    // What the solvers left running ended with them; their folders are gone.
    for (const char* file : {"daemon.pids", "sleeps.pids"}) {
        const auto pids = pidsIn(dir / file);
        EXPECT_EQ(pids.size(), 2u) << file;
        for (const pid_t pid : pids) EXPECT_TRUE(ended(pid)) << file << " " << pid;
    }
    EXPECT_TRUE(emptyFolder(dir / "scratch"));
}

// At the time limit the whole group gets SIGTERM, and SIGKILL after the
// grace when it ignores it; a process that left the group keeps the lab no
// longer than the grace after the solver's own end.
TEST(ExternalSolvers, TheTimeLimitEndsTheWholeGroup)
{
    TempDir dir("lab-solver-limit");
    ScopedTmpdir tmp(dir / "scratch");
    SolverLimits limits;
    limits.killGrace = 0.3;
    const Instance jobs = sixJobs();
    // A process in a session of its own holding the solver's standard
    // output, its pid in @DIR@/escapes.pids once it is there.
    const std::string kEscape = "setsid sh -c 'echo $$ > @DIR@/escaped; exec sleep 30' & "
                                "while [ ! -s @DIR@/escaped ]; do sleep 0.01; done; "
                                "mv @DIR@/escaped @DIR@/$(basename $0 .sh).pids; ";
    struct Case {
        std::string name, body;
        double timeLimit;
        RunStatus status;
        int exitCode;
        double atLeast;  // seconds
    };
    const std::vector<Case> cases = {
        {"stubborn", "trap '' TERM; sleep 30 & echo $! > @DIR@/stubborn.pids; echo $$ >> @DIR@/stubborn.pids; "
                     "while :; do sleep 0.05; done",
         0.5, RunStatus::Timeout, -SIGKILL, 0.5 + 0.3},
        // Its first process ends once the other has left its group.
        {"escapes", kEscape + "echo 'order 0 1 2 3 4 5'", 5, RunStatus::Ok, 0, 0},
        {"escapes-late", kEscape + "echo 'order 0 1 2 3 4 5'; sleep 30", 0.5, RunStatus::Timeout, -SIGTERM, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeScript(dir / (c.name + ".sh"), c.body, dir.path());
        const auto t0 = Clock::now();
        const RunOutcome o = externalRun(jobs, solverConfiguration(dir / (c.name + ".sh"), c.timeLimit), 7, StopToken{}, limits);
        const double took = secondsSince(t0);
        EXPECT_EQ(o.status, c.status) << o.message;
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, 10.0);
        const auto pids = pidsIn(dir / (c.name + ".pids"));
        if (c.name == "stubborn") {
            EXPECT_EQ(pids.size(), 2u);
            for (const pid_t pid : pids) EXPECT_TRUE(ended(pid)) << pid;
        }
        // A process in a session of its own is out of the lab's reach.
        for (const pid_t pid : pids) ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(emptyFolder(dir / "scratch"));
}

// The runs of deterministic solvers, ok or not, are the same whatever the
// number of jobs and the shards.
TEST(ExternalSolvers, ResultsDoNotDependOnJobsOrShards)
{
    TempDir dir("lab-solver-jobs");
    ScopedTmpdir tmp(dir / "scratch");
    // The identity turned by the seed, with a trace and a claimed value.
    writeScript(dir / "solvers/turn.sh", R"sh(
n=$(grep -v '^#' "$2" | head -n 1)
k=$(($4 % n))
order=""
i=0
while [ $i -lt $n ]; do order="$order $(( (i + k) % n ))"; i=$((i + 1)); done
echo "trace 0 $((1000 + k))"
echo "trace 0.5 $((900 + k))"
echo "order$order"
echo "cmax $k")sh",
                dir.path());
    writeScript(dir / "solvers/fails.sh", "echo \"seed $4\" >&2; exit $(($4 % 7 + 1))", dir.path());
    std::string text = kHead + solverTable("turn", "solvers/turn.sh", "5") + solverTable("fails", "solvers/fails.sh", "5");
    text.replace(text.find("replications = 1"), 16, "replications = 2");
    const Experiment ex = parseExperiment(text, "own.toml", dir.path());
    for (const auto& [name, jobs, shard] : {std::tuple{"one", 1, Shard{}}, std::tuple{"three", 3, Shard{}},
                                            std::tuple{"shard-0", 2, Shard{0, 2}}, std::tuple{"shard-1", 1, Shard{1, 2}}}) {
        Store s(dir / (std::string(name) + ".sqlite"), Store::Mode::Write);
        runExperiment(ex, "own.toml", s, labRun, solverOptimum, quiet(jobs, shard));
    }
    mergeStores(dir / "merged.sqlite", {dir / "shard-0.sqlite", dir / "shard-1.sqlite"});
    const Store one(dir / "one.sqlite", Store::Mode::Read);
    EXPECT_EQ(storeDifference(one, Store(dir / "three.sqlite", Store::Mode::Read)), "");
    EXPECT_EQ(storeDifference(one, Store(dir / "merged.sqlite", Store::Mode::Read)), "");
    // Not vacuous: the solvers' answers follow their seeds.
    std::set<std::string> orders, tails;
    std::size_t timePoints = 0;
    for (const auto& r : one.runs()) {
        if (r.config == "turn") orders.insert(r.outcome.order);
        if (r.config == "fails") tails.insert(r.outcome.stderrTail);
    }
    for (const auto& t : one.timeTraces()) timePoints += t.config == "turn";
    EXPECT_GE(orders.size(), 2u);
    EXPECT_EQ(tails.size(), 4u);
    EXPECT_EQ(timePoints, 2u * 4u);
    EXPECT_EQ(one.runs().size(), 3u * 4u);
}

// --max-failures K ends the experiment after K runs that are not ok;
// --retry-failed runs again those, and only those.
TEST(ExternalSolvers, MaxFailuresStopsAndRetryFailedRunsOnlyTheRunsThatWereNotOk)
{
    TempDir dir("lab-solver-retry");
    ScopedTmpdir tmp(dir / "scratch");
    // Fails until the file `fixed` exists; every start is logged.
    writeScript(dir / "solvers/flaky.sh", R"sh(echo "$4" >> @DIR@/starts.log
[ -e @DIR@/fixed ] || exit 5
echo 'order 0 1 2 3 4 5')sh",
                dir.path());
    std::string text = kHead + solverTable("flaky", "solvers/flaky.sh", "5");
    text.replace(text.find("count = 2"), 9, "count = 3");
    const Experiment ex = parseExperiment(text, "own.toml", dir.path());  // 3 instances x (c1, flaky)
    std::atomic<int> builtInRuns{0};
    auto counted = [&](const Instance& j, const Configuration& c, std::uint32_t seed, const StopToken& stop) {
        if (c.builtIn()) ++builtInRuns;
        return labRun(j, c, seed, stop);
    };
    const std::string db = dir / "r.sqlite";
    {
        Store s(db, Store::Mode::Write);
        RunnerOptions o = quiet(1);
        o.maxFailures = 2;
        const auto sum = runExperiment(ex, "own.toml", s, counted, solverOptimum, o);
        EXPECT_TRUE(sum.failureLimit);
        EXPECT_EQ(sum.notOk, 2);
        // With one job the runs go in their order: c1, flaky, c1, flaky.
        EXPECT_EQ(sum.completed, 4);
    }
    {
        Store s(db, Store::Mode::Write);
        const auto sum = runExperiment(ex, "own.toml", s, counted, solverOptimum, quiet(2));
        EXPECT_FALSE(sum.failureLimit);
        EXPECT_EQ(sum.skipped, 4);
        EXPECT_EQ(sum.completed, 2);
    }
    EXPECT_EQ(builtInRuns, 3);
    EXPECT_EQ(linesOf(readText(dir / "starts.log")).size(), 3u);
    std::map<std::string, double> okTimes;
    {
        Store s(db, Store::Mode::Read);
        for (const auto& r : s.runs()) {
            EXPECT_EQ(r.ok(), r.builtIn());
            if (r.ok()) okTimes[r.instance + r.config] = r.outcome.timeS;
        }
    }
    // Without --retry-failed nothing runs again.
    {
        Store s(db, Store::Mode::Write);
        EXPECT_EQ(runExperiment(ex, "own.toml", s, counted, solverOptimum, quiet(2)).completed, 0);
    }
    std::ofstream(dir / "fixed") << "";
    {
        Store s(db, Store::Mode::Write);
        RunnerOptions o = quiet(2);
        o.retryFailed = true;
        const auto sum = runExperiment(ex, "own.toml", s, counted, solverOptimum, o);
        EXPECT_EQ(sum.completed, 3);
        EXPECT_EQ(sum.skipped, 3);
        EXPECT_EQ(sum.notOk, 0);
    }
    EXPECT_EQ(builtInRuns, 3);
    EXPECT_EQ(linesOf(readText(dir / "starts.log")).size(), 6u);
    Store s(db, Store::Mode::Read);
    ASSERT_EQ(s.runs().size(), 6u);
    for (const auto& r : s.runs()) {
        EXPECT_TRUE(r.ok()) << r.config << " " << r.outcome.message;
        EXPECT_TRUE(r.outcome.message.empty());
        EXPECT_EQ(r.outcome.exitCode, r.builtIn() ? std::nullopt : std::optional<std::int32_t>(0));
        // The ok runs were left as they were, down to their times.
        if (r.builtIn()) {
            EXPECT_EQ(okTimes[r.instance + r.config], r.outcome.timeS);
        }
    }
    // Once all are ok, --retry-failed has nothing to do.
    {
        Store w(db, Store::Mode::Write);
        RunnerOptions o = quiet(1);
        o.retryFailed = true;
        EXPECT_EQ(runExperiment(ex, "own.toml", w, counted, solverOptimum, o).completed, 0);
    }
}

// The Python example is replayable: the same seed gives the same answer.
TEST(ExternalSolvers, ThePythonExampleGivesTheSameOrderForTheSameSeed)
{
    const std::string script = std::string(LEARNSCHED_SOURCE_DIR) + "/examples/solvers/swap_search.py";
    std::string python;
    try {
        python = findSolverProgram("python3", ".");
    } catch (const Error&) {
        GTEST_SKIP() << "no python3 on the PATH";
    }
    TempDir dir("lab-solver-python");
    ScopedTmpdir tmp(dir / "scratch");
    const Instance jobs = drawInstances(11, 10, presetRanges(1), 1).at(0);
    Configuration c = solverConfiguration(findSolverProgram(script, "."), 30);
    c.command = {script};
    c.parameters = {{"restarts", "3"}};
    // A seed above 2^31 too, as the lab's seeds may be.
    std::vector<RunOutcome> outcomes;
    for (const std::uint32_t seed : {4000000000u, 4000000000u, 17u}) outcomes.push_back(externalRun(jobs, c, seed, StopToken{}));
    for (const auto& o : outcomes) {
        ASSERT_EQ(o.status, RunStatus::Ok) << o.message << o.stderrTail;
        ASSERT_TRUE(o.claimedCmax);
        // Its own evaluation in doubles agrees with the lab's.
        EXPECT_NEAR(*o.claimedCmax, o.cmax, 1e-6 * std::fabs(o.cmax));
        EXPECT_FALSE(o.timeTrace.empty());
    }
    EXPECT_EQ(outcomes[0].order, outcomes[1].order);
    EXPECT_EQ(outcomes[0].claimedCmax, outcomes[1].claimedCmax);
    EXPECT_EQ(outcomes[0].timeTrace.size(), outcomes[1].timeTrace.size());
}

#ifdef LEARNSCHED_LAB

namespace {

struct LabProcess {
    int code = -1;      // the exit code, or -1 when a signal ended it
    double seconds = 0;
    long maxRssKiB = 0;  // the lab's and its solvers' largest resident set
    std::string out, err;
};

// learnsched-lab with these arguments in `cwd`; `whileRunning` gets its pid.
LabProcess runLab(const std::vector<std::string>& args, const std::string& cwd,
                  const std::function<void(pid_t)>& whileRunning = {})
{
    const std::string out = cwd + "/lab.out", err = cwd + "/lab.err";
    const auto t0 = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(cwd.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
            !std::freopen(err.c_str(), "w", stderr))
            ::_exit(99);
        std::vector<char*> argv{const_cast<char*>(LEARNSCHED_LAB)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(LEARNSCHED_LAB, argv.data());
        ::_exit(98);
    }
    LabProcess p;
    if (child < 0) return p;
    if (whileRunning) whileRunning(child);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    p.seconds = secondsSince(t0);
    p.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    p.maxRssKiB = usage.ru_maxrss;
    p.out = readText(out);
    p.err = readText(err);
    return p;
}

}  // namespace

// SIGTERM to `run` while solvers run: their process groups are killed, the
// finished runs stored, the exit code 143, at once.
TEST(ExternalSolversApp, SigtermKillsTheRunningSolversAndKeepsTheFinishedRuns)
{
    TempDir dir("lab-solver-sigterm");
    ScopedTmpdir tmp(dir / "scratch");
    writeScript(dir / "solvers/sleepy.sh", "sleep 60 & echo $! >> @DIR@/sleepy.pids; echo $$ >> @DIR@/sleepy.pids; sleep 60",
                dir.path());
    std::string text = kHead + solverTable("sleepy", "solvers/sleepy.sh", "60");
    text.replace(text.find("count = 2"), 9, "count = 4");
    std::ofstream(dir / "e.toml") << text;
    // Runs 0..3: c1 and sleepy of the first two instances; with two jobs the
    // two built-in runs end and both solvers sleep.
    bool started = false;
    Clock::time_point killed;
    const LabProcess lab =
        runLab({"run", "e.toml", "--db", "s.sqlite", "--jobs", "2", "--quiet"}, dir.path(), [&](pid_t pid) {
            for (int i = 0; i < 1000 && !started; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                started = linesOf(readText(dir / "sleepy.pids")).size() >= 4;
            }
            killed = Clock::now();
            ::kill(pid, SIGTERM);
        });
    ASSERT_TRUE(started) << "the solvers never started";
    EXPECT_EQ(lab.code, 128 + SIGTERM) << lab.err;
    EXPECT_LT(secondsSince(killed), 10.0);
    EXPECT_NE(lab.err.find("przerwano"), std::string::npos) << lab.err;
    for (const pid_t pid : pidsIn(dir / "sleepy.pids")) EXPECT_TRUE(ended(pid)) << pid;
    EXPECT_TRUE(emptyFolder(dir / "scratch"));
    Store s(dir / "s.sqlite", Store::Mode::Read);
    const auto runs = s.runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& r : runs) EXPECT_EQ(r.config, "c1");
}

// check lists a solver's configurations with its command; replay prints the
// exact command line of an external run, which, run from the experiment's
// folder, gives the stored answer again; export --runs has the solver's
// columns after today's; 100 MiB on a solver's standard output never pass
// through the lab's memory.
TEST(ExternalSolversApp, CheckReplayAndExportShowTheSolversRuns)
{
    TempDir dir("lab-solver-app");
    writeScript(dir / "my solvers/it's.sh", R"sh(n=$(grep -v '^#' "$3" | head -n 1)
k=$(($5 % n))
order=""
i=0
while [ $i -lt $n ]; do order="$order $(( (i + k) % n ))"; i=$((i + 1)); done
echo "order$order"
echo "cmax 1")sh",
                dir.path());
    writeScript(dir / "fails.sh", "echo 'no luck' >&2; exit 4", dir.path());
    const std::string tables = R"(
[[solvers]]
name = "turn"
command = ["my solvers/it's.sh", "--note=a b"]
time_limit = 2.5
[solvers.parameters]
mode = ["x y"]

[[solvers]]
name = "fails"
command = ["./fails.sh"]
time_limit = 5
)";
    std::ofstream(dir / "e.toml") << kHead + tables;

    LabProcess r = runLab({"check", "e.toml"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  turn:c1  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mode='x y'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("polecenie: 'my solvers/it'\\''s.sh' '--note=a b'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("limit czasu 2.5 s"), std::string::npos) << r.out;

    // --max-failures: the failing solver's first run ends it, with code 1;
    // without it, the same store is completed.
    r = runLab({"run", "e.toml", "--db", "s.sqlite", "--jobs", "1", "--quiet", "--max-failures", "1"}, dir.path());
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("--max-failures 1 (przebiegi, które nie są ok: 1"), std::string::npos) << r.err;
    r = runLab({"run", "e.toml", "--db", "s.sqlite", "--jobs", "2", "--quiet"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("już w bazie: 3"), std::string::npos) << r.err;
    Store s(dir / "s.sqlite", Store::Mode::Read);
    const auto runs = s.runs();
    ASSERT_EQ(runs.size(), 6u);

    // replay: the solver's command line, each word quoted for the shell.
    const RunRow& turn = runs[1];
    ASSERT_EQ(turn.config, "turn:c1");
    ASSERT_TRUE(turn.ok()) << turn.outcome.message;
    r = runLab({"replay", "s.sqlite", turn.instance, "turn:c1", "0"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "learnsched-lab export s.sqlite --instances instances");
    // The first word is relative to the experiment file's folder, which the
    // comment line names.
    EXPECT_EQ(lines[1].rfind("# my solvers/it's.sh: względem katalogu pliku eksperymentu (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "'my solvers/it'\\''s.sh' '--note=a b' --instance instances/" + turn.instance +
                            ".txt --seed " + std::to_string(turn.seed) + " --time-limit 2.5 --mode 'x y'");
    ASSERT_EQ(runLab({"export", "s.sqlite", "--instances", "instances"}, dir.path()).code, 0);
    const std::string replayed = dir / "replayed.txt";
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + lines[2] + " > '" + replayed + "'").c_str()), 0);
    EXPECT_EQ(readText(replayed), "order " + turn.outcome.order + "\ncmax 1\n");

    // export --runs: the solver's columns after today's.
    r = runLab({"export", "s.sqlite", "--runs", "runs.csv"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto csv = linesOf(readText(dir / "runs.csv"));
    ASSERT_EQ(csv.size(), 7u);
    const std::string columns = ",time_s,solver,status,cmax,rpd,claimed_cmax,order";
    EXPECT_EQ(csv[0].substr(csv[0].size() - columns.size()), columns);
    std::map<std::string, std::vector<std::string>> rowOf;
    for (std::size_t k = 1; k < csv.size(); ++k) {
        std::vector<std::string> cells;
        std::istringstream in(csv[k]);
        for (std::string c; std::getline(in, c, ',');) cells.push_back(c);
        ASSERT_EQ(cells.size(), 26u) << csv[k];
        if (cells[0] == turn.instance) rowOf[cells[2]] = cells;
    }
    const auto tail = [&](const std::string& config) {
        const auto& c = rowOf.at(config);
        return std::vector<std::string>(c.end() - 6, c.end());
    };
    EXPECT_EQ(tail("turn:c1"), (std::vector<std::string>{"turn", "ok", rowOf["turn:c1"][22], rowOf["turn:c1"][23], "1",
                                                          turn.outcome.order}));
    EXPECT_EQ(std::strtof(rowOf["turn:c1"][22].c_str(), nullptr), turn.outcome.cmax);
    EXPECT_EQ(tail("fails"), (std::vector<std::string>{"fails", "failed", "NA", "NA", "NA", "NA"}));
    EXPECT_EQ(tail("c1")[0], "genetic");
    EXPECT_EQ(tail("c1")[1], "ok");

    // 100 MiB on standard output: invalid, and the lab's memory stays far
    // below them (its buffer is bounded by the 16 MiB limit).
    writeScript(dir / "flood.sh", "head -c 104857600 /dev/zero", dir.path());
    writeScript(dir / "quiet.sh", "echo 'order 0 1 2 3 4 5'", dir.path());
    const std::string head = kHead.substr(0, kHead.find("[parameters]"));
    std::ofstream(dir / "flood.toml") << head + solverTable("flood", "./flood.sh", "20");
    std::ofstream(dir / "quiet.toml") << head + solverTable("quiet", "./quiet.sh", "20");
    const LabProcess flood = runLab({"run", "flood.toml", "--db", "flood.sqlite", "--jobs", "1", "--quiet"}, dir.path());
    const LabProcess calm = runLab({"run", "quiet.toml", "--db", "quiet.sqlite", "--jobs", "1", "--quiet"}, dir.path());
    ASSERT_EQ(flood.code, 0) << flood.err;
    ASSERT_EQ(calm.code, 0) << calm.err;
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps freed memory in quarantine: measured without it.)
    EXPECT_LT(flood.maxRssKiB - calm.maxRssKiB, 48 * 1024) << flood.maxRssKiB << " KiB against " << calm.maxRssKiB;
#endif
    Store f(dir / "flood.sqlite", Store::Mode::Read);
    for (const auto& run : f.runs()) EXPECT_EQ(run.outcome.status, RunStatus::Invalid);
}

#endif
