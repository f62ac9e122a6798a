// Stores, instance files and experiments from someone else, made as an
// attacker or a careless user would make them. Each is refused with a
// message naming what is wrong and where, never with a crash; reading never
// writes; every output appears whole or not at all; printed commands and
// CSV fields survive any name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_run.h"
#include "lab/experiment.h"
#include "lab/plot_data.h"
#include "lab/report.h"
#include "lab/runner.h"
#include "lab/store.h"
#include "model/files.h"
#include "model/instance_file.h"

#if defined(LEARNSCHED_LAB) && defined(LEARNSCHED_CLI)

extern char** environ;

using namespace learnsched;
using namespace learnsched::lab;
namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeBytes(const fs::path& p, std::string_view data)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(data.size()));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of the test's own, removed with it.
class Scratch {
public:
    Scratch()
    {
        static std::atomic<int> k{0};
        path_ = fs::temp_directory_path() / ("lab-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(++k));
        fs::create_directories(path_);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Every file and folder under dir with a digest of its content, to see
// that a command wrote nothing.
std::map<std::string, std::string> contentsOf(const fs::path& dir)
{
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) {
            m[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            m[rel] = "/";
        } else {
            const std::string bytes = readBytes(e.path());
            m[rel] = std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return m;
}

// Raw SQL on a file, as someone editing a store by hand would run it.
void sql(const fs::path& db, const std::string& statements)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        throw std::runtime_error("cannot open " + db.string());
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(h, ("PRAGMA foreign_keys=OFF;" + statements).c_str(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(h);
    if (rc != SQLITE_OK) throw std::runtime_error(message + " in: " + statements);
}

std::int64_t pragma(const fs::path& db, const char* name)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(h, (std::string("PRAGMA ") + name).c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(h);
    return v;
}

// A program run with its own arguments (no shell in between), its exit
// code (128 + the signal when one ended it), its output and its time.
struct Ran {
    int code = -1;
    std::string out, err;
    double seconds = 0;
};

// Environment changes for a child: a value, or none to unset the name.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class Child {
public:
    // fileSizeLimit: the most bytes the child may write to one file, as
    // on a disk that is full beyond them; 0 for no limit.
    Child(const std::vector<std::string>& argv, const fs::path& cwd, const EnvChanges& env = {},
          const std::string& stdoutTo = "", rlim_t fileSizeLimit = 0)
    {
        static std::atomic<int> k{0};
        const fs::path captures = fs::temp_directory_path() / ("lab-hostile-out-" + std::to_string(::getpid()));
        fs::create_directories(captures);
        const int id = ++k;
        out_ = captures / ("out-" + std::to_string(id));
        err_ = captures / ("err-" + std::to_string(id));
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
        }
        for (const auto& [name, value] : env)
            if (value) envText.push_back(name + "=" + *value);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const std::string outPath = stdoutTo.empty() ? out_.string() : stdoutTo;
        start_ = std::chrono::steady_clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(97);
            if (fileSizeLimit > 0) {
                // A write past the limit then fails with EFBIG, as one on a
                // full disk fails with ENOSPC.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(98);
        }
    }
    pid_t pid() const { return pid_; }
    // Waits for the end, killing the child after timeoutSeconds.
    Ran wait(int timeoutSeconds = 120)
    {
        Ran r;
        int status = 0;
        const auto deadline = start_ + std::chrono::seconds(timeoutSeconds);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readBytes(out_);
        r.err = readBytes(err_);
        return r;
    }

private:
    pid_t pid_ = -1;
    fs::path out_, err_;
    std::chrono::steady_clock::time_point start_;
};

Ran launch(const std::vector<std::string>& argv, const fs::path& cwd, const EnvChanges& env = {})
{
    return Child(argv, cwd, env).wait();
}

std::vector<std::string> labArgs(std::vector<std::string> args)
{
    args.insert(args.begin(), LEARNSCHED_LAB);
    return args;
}

Ran labRun(const std::vector<std::string>& args, const fs::path& cwd, const EnvChanges& env = {})
{
    return launch(labArgs(args), cwd, env);
}

std::string said(const Ran& r) { return "exit " + std::to_string(r.code) + "\nstdout: " + r.out + "\nstderr: " + r.err; }

// The design of the stores below: two drawn instances (n = 6 and n = 7),
// two configurations of the genetic algorithm, two replicates.
const char* const kDesign = R"([experiment]
name = "hostile"
seed = 77
replications = 2

[[instances]]
count = 1
n = 6
preset = 1
seed = 5

[[instances]]
count = 1
n = 7
preset = 2
seed = 6

[parameters]
los = [60, 100]
prodzicielska = [10]
lpokolen = [3]
)";
const std::string kI0 = "s5-n6-p1-01", kI1 = "s6-n7-p2-01";

// An external solver's runs as the store keeps them: a timeout on the
// instance of six jobs, the identity order with a trace by time on the
// other.
RunOutcome standInRun(const Instance& j, const Configuration& c, std::uint32_t seed, const StopToken& stop)
{
    if (c.builtIn()) return lab::testing::FakeRun{}(j, c, seed, stop);
    RunOutcome o;
    if (j.n == 6) {
        o.status = RunStatus::Timeout;
        o.exitCode = -9;
        o.stderrTail = "zabity po czasie";
        return o;
    }
    const Optimum best = lab::testing::fakeOptimum(j);
    o.cmax = best.cmax;
    o.order = best.order;
    o.claimedCmax = best.cmax;
    o.exitCode = 0;
    o.timeTrace = {{0.25, best.cmax * 1.5}, {0.5, static_cast<double>(best.cmax)}};
    return o;
}

// A small valid store made by the lab's runner with the stand-in runs: the
// design above and an external solver "tabu".
fs::path validStore()
{
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / ("lab-hostile-valid-" + std::to_string(::getpid()) + ".sqlite");
        fs::remove(p);
        Experiment ex = parseExperiment(kDesign, "e.toml", ".");
        Configuration tabu;
        tabu.id = tabu.solver = "tabu";
        tabu.command = {"/bin/false", "--quiet"};
        tabu.timeLimit = 1;
        tabu.parameters = {{"tenure", "5"}};
        ex.configurations.push_back(tabu);
        Store s(p.string(), Store::Mode::Write);
        RunnerOptions o;
        o.jobs = 1;
        o.progress = false;
        runExperiment(ex, "e.toml", s, standInRun, lab::testing::fakeOptimum, o);
        return p;
    }();
    return path;
}

class Cleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ec;
        fs::remove(fs::temp_directory_path() / ("lab-hostile-valid-" + std::to_string(::getpid()) + ".sqlite"), ec);
        fs::remove_all(fs::temp_directory_path() / ("lab-hostile-out-" + std::to_string(::getpid())), ec);
    }
};
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

// What every reader of the library says about a store: the first refusal,
// or an empty text when everything is read.
std::string libraryRefusal(const fs::path& db)
{
    try {
        const Store s(db.string(), Store::Mode::Read);
        s.experiment();
        s.instances();
        s.configurations();
        for (const auto& r : s.runs()) s.run({r.instance, r.config, r.replicate});
        s.traces();
        s.timeTraces();
        reportText(buildReport(s));
        plotData(s);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// SQL that renames instance kI0 everywhere it is named.
std::string renameFirstInstance(const std::string& expression)
{
    std::string s;
    for (const char* t : {"instances SET id", "jobs SET instance", "runs SET instance", "traces SET instance",
                          "solver_traces SET instance"}) {
        const std::string column = std::string(t).substr(std::string(t).rfind(' ') + 1);
        s += std::string("UPDATE ") + t + " = " + expression + " WHERE " + column + " = '" + kI0 + "';";
    }
    return s;
}

}  // namespace

// A store is read with every value checked: a broken one is refused by the
// library and by every command of learnsched-lab with exit code 1 and a
// message naming the table and the row, never with a crash, and no command
// changes it or writes anything (the CSVs there before stay as they were;
// the merge's output too). Commands that never read the broken part work.
TEST(StoreFromSomeoneElse, EveryBrokenValueIsRefusedNamingTheTableAndTheRowAndNothingIsWritten)
{
    // What each case breaks decides which commands must refuse it.
    enum class Part { None, File, Catalogue, Runs, Traces };
    struct Case {
        const char* name;
        Part part;
        std::string sql;                   // run on a copy of the valid store
        std::vector<std::string> message;  // parts of the refusal
        bool replayed = false;             // the broken row is the run that replay asks for
        std::optional<std::string> bytes = std::nullopt;// the file instead of the copy
    };
    const std::string first = "(" + kI0 + ", c1, 0)";
    const std::vector<Case> cases = {
        {"a valid store", Part::None, "", {}},
        {"a job index past n - 1", Part::Catalogue, "UPDATE jobs SET job = 6 WHERE instance = '" + kI0 + "' AND job = 5",
         {"tabela jobs", "wiersz (" + kI0 + ", 6)", "job = 6 poza zakresem 0..5"}},
        {"a job index of -1", Part::Catalogue, "UPDATE jobs SET job = -1 WHERE instance = '" + kI0 + "' AND job = 0",
         {"tabela jobs", "wiersz (" + kI0 + ", -1)", "job = -1 poza zakresem 0..5"}},
        {"a replicate of -1", Part::Runs,
         "UPDATE runs SET replicate = -1 WHERE instance = '" + kI0 + "' AND config = 'c2' AND replicate = 1",
         {"tabela runs", "wiersz (" + kI0 + ", c2, -1)", "replicate = -1 poza zakresem"}},
        {"a replicate of 5000000", Part::Runs,
         "UPDATE runs SET replicate = 5000000 WHERE instance = '" + kI0 + "' AND config = 'c2' AND replicate = 1",
         {"tabela runs", "wiersz (" + kI0 + ", c2, 5000000)", "replicate = 5000000 poza zakresem"}},
        {"an instance row missing", Part::Catalogue, "DELETE FROM instances WHERE id = '" + kI1 + "'",
         {"tabela jobs", "wiersz (" + kI1 + ", 0)", "instancji, której nie ma w tabeli instances"}},
        {"an instance missing with its jobs", Part::Runs,
         "DELETE FROM instances WHERE id = '" + kI0 + "'; DELETE FROM jobs WHERE instance = '" + kI0 + "'",
         {"tabela runs", "wiersz " + first, "instancji, której nie ma w tabeli instances"}, true},
        {"a trace generation of -1", Part::Traces,
         "UPDATE traces SET generation = -1 WHERE instance = '" + kI0 + "' AND config = 'c1' AND replicate = 0 AND "
         "generation = 0",
         {"tabela traces", "wiersz " + first, "generation = -1 poza zakresem 0..3"}},
        {"a trace generation of 5000000", Part::Traces,
         "UPDATE traces SET generation = 5000000 WHERE instance = '" + kI0 + "' AND config = 'c1' AND replicate = 0 "
         "AND generation = 3",
         {"tabela traces", "wiersz " + first, "generation = 5000000 poza zakresem 0..3"}},
        {"a run's lpokolen and its trace at generation 2147483647", Part::Traces,
         "UPDATE runs SET lpokolen = 2147483647 WHERE instance = '" + kI0 + "' AND config = 'c1' AND replicate = 0;"
         "UPDATE traces SET generation = 2147483647 WHERE instance = '" + kI0 + "' AND config = 'c1' AND "
         "replicate = 0 AND generation = 3",
         {"tabela traces", "wiersz " + first, "generation = 2147483647: brak punktu zbieżności pokolenia 3"}},
        {"n = 1121848256", Part::Catalogue, "UPDATE instances SET n = 1121848256 WHERE id = '" + kI1 + "'",
         {"tabela instances", "wiersz " + kI1, "n = 1121848256 poza zakresem 6..20"}},
        {"an instance id that is a path with a NUL byte", Part::Catalogue,
         renameFirstInstance("'../../../../tmp/evil.sh' || char(0) || 'x'"),
         {"tabela instances", "wiersz ../../../../tmp/evil.sh\\x00x", "nie jest prostą nazwą"}},
        {"an instance id with a line break", Part::Catalogue, renameFirstInstance("'a' || char(10) || 'touch PWNED'"),
         {"tabela instances", "wiersz a\\ntouch PWNED", "nie jest prostą nazwą"}},
        {"an order that is not a permutation", Part::Runs,
         "UPDATE runs SET \"order\" = '0 1 2 3 4 4' WHERE instance = '" + kI0 + "' AND config = 'c1' AND replicate = 0",
         {"tabela runs", "wiersz " + first, "order = „0 1 2 3 4 4”: to nie jest permutacja 0..5"}, true},
        {"an optimum order that is not a permutation", Part::Catalogue,
         "UPDATE instances SET optimum_order = '0 1 2 3 4 9' WHERE id = '" + kI0 + "'",
         {"tabela instances", "wiersz " + kI0, "optimum_order = „0 1 2 3 4 9”: to nie jest permutacja"}},
        {"a status none of ok, failed, timeout, invalid", Part::Runs,
         "UPDATE runs SET status = 'done' WHERE instance = '" + kI1 + "' AND config = 'tabu' AND replicate = 0",
         {"tabela runs", "wiersz (" + kI1 + ", tabu, 0)", "status: oczekiwano ok, failed, timeout albo invalid"}},
        {"an infinite Cmax", Part::Runs,
         "UPDATE runs SET ga_cmax = 1e999 WHERE instance = '" + kI0 + "' AND config = 'c1' AND replicate = 0",
         {"tabela runs", "wiersz " + first, "ga_cmax: oczekiwano skończonej liczby"}, true},
        {"a SQLite file of another program", Part::File, "CREATE TABLE mine (x); INSERT INTO mine VALUES (1)",
         {"store.sqlite: to nie jest baza wyników learnsched (zawiera tabele: mine)"}, false, ""},
        {"an empty file", Part::File, "", {"store.sqlite: to nie jest baza wyników learnsched (pusta baza albo pusty plik)"},
         false, ""},
        {"a file that is not SQLite", Part::File, "", {"store.sqlite: to nie jest baza wyników learnsched"}, false,
         "instance,config\ns1,c1\n"},
        {"a store of a newer schema", Part::File, "PRAGMA user_version = 3",
         {"store.sqlite: baza wyników w wersji 3, nowszej niż ta, którą zna ten program (2)"}},
        {"another program's application_id", Part::File, "PRAGMA application_id = 305419896",
         {"store.sqlite: to nie jest baza wyników learnsched", "application_id 0x12345678"}},
    };

    enum Command { Report, RunsCsv, TracesCsv, InstancesDir, Plot, Replay, Compare, Merge, Run };
    const std::vector<std::pair<Command, std::vector<std::string>>> commands = {
        {Report, {"report", "store.sqlite"}},
        {RunsCsv, {"export", "store.sqlite", "--runs", "runs.csv"}},
        {TracesCsv, {"export", "store.sqlite", "--traces", "traces.csv"}},
        {InstancesDir, {"export", "store.sqlite", "--instances", "inst"}},
        {Plot, {"plot", "store.sqlite", "--out", "plots"}},
        {Replay, {"replay", "store.sqlite", kI0, "c1", "0"}},
        {Compare, {"compare", "good.sqlite", "store.sqlite"}},
        {Merge, {"merge", "out.sqlite", "store.sqlite"}},
        {Run, {"run", "e.toml", "--db", "store.sqlite", "--quiet", "--jobs", "1"}},
    };
    // Which commands read what a case breaks, and so must refuse it.
    auto refuses = [](const Case& c, Command m) {
        switch (c.part) {
        case Part::None: return false;
        case Part::File: return m != Run || !c.bytes || !c.bytes->empty();
        case Part::Catalogue: return true;
        case Part::Runs: return m != InstancesDir && (m != Replay || c.replayed);
        case Part::Traces: return m == TracesCsv || m == Plot || m == Compare || m == Merge;
        }
        return false;
    };

    const bool evilBefore = fs::exists("/tmp/evil.sh");
    auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const fs::path db = dir / "store.sqlite";
        if (c.bytes) writeBytes(db, *c.bytes);
        else fs::copy_file(validStore(), db);
        if (!c.sql.empty()) sql(db, c.sql);
        fs::copy_file(validStore(), dir / "good.sqlite");
        fs::copy_file(validStore(), dir / "out.sqlite");
        writeBytes(dir / "e.toml", kDesign);
        writeBytes(dir / "runs.csv", "earlier,runs\n");
        writeBytes(dir / "traces.csv", "earlier,traces\n");
        const std::string bytes = readBytes(db);

        const std::string refusal = libraryRefusal(db);
        if (c.part == Part::None) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_FALSE(refusal.empty()) << "the library read the store without a word";
        }
        for (const auto& part : c.message) EXPECT_TRUE(contains(refusal, part)) << refusal << "\nlacks: " << part;
        EXPECT_TRUE(readBytes(db) == bytes) << "reading changed the store";

        for (const auto& [command, args] : commands) {
            // run never reads the traces, and it may change a store it accepts.
            if (command == Run && !refuses(c, Run)) continue;
            SCOPED_TRACE(args[0] + " " + args.back());
            const auto before = contentsOf(dir.path());
            const Ran r = labRun(args, dir.path());
            if (refuses(c, command)) {
                EXPECT_EQ(r.code, 1) << said(r);
                for (const auto& part : c.message) EXPECT_TRUE(contains(r.err, part)) << said(r) << "\nlacks: " << part;
                EXPECT_EQ(contentsOf(dir.path()), before) << "a refused command wrote";
            } else {
                EXPECT_EQ(r.code, 0) << said(r);
            }
            EXPECT_TRUE(readBytes(db) == bytes) << "the store changed";
        }
    };
    // The cases in separate folders, a few at once.
    validStore();
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next++) < cases.size();) check(cases[k]);
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < 3; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    if (!evilBefore) {
        EXPECT_FALSE(fs::exists("/tmp/evil.sh"));
    }
}

// A population that this machine cannot hold is a store's to keep (another
// machine made it): replay refuses that run as the driver would, naming
// the population and the memory, and no other command cares.
TEST(StoreFromSomeoneElse, APopulationPastThisMachinesMemoryIsRefusedByReplay)
{
    Scratch dir;
    fs::copy_file(validStore(), dir / "store.sqlite");
    sql(dir / "store.sqlite", "UPDATE configurations SET los = 2000000000 WHERE id = 'c2'");
    EXPECT_EQ(libraryRefusal(dir / "store.sqlite"), "");
    const Ran r = labRun({"replay", "store.sqlite", kI0, "c2", "0"}, dir.path());
    EXPECT_EQ(r.code, 1) << said(r);
    EXPECT_TRUE(contains(r.err, "Populacja 2000000000 osobników nie zmieści się w pamięci")) << r.err;
}

// The texts of a store are the store's to say: a source written into an
// exported instance file stays on its comment line (the file holds the
// stored jobs), and an experiment's name is shown with its control
// characters escaped.
TEST(StoreFromSomeoneElse, TextsOfAStoreStayOnTheirLinesAndShowNoControlCharacters)
{
    Scratch dir;
    const fs::path db = dir / "store.sqlite";
    fs::copy_file(validStore(), db);
    sql(db, "UPDATE instances SET source = 'x' || char(10) || 'touch PWNED' || char(13) || 'y' WHERE id = '" + kI0 +
                "'; UPDATE experiment SET name = 'x' || char(27) || '[2J'");
    const Ran report = labRun({"report", "store.sqlite"}, dir.path());
    EXPECT_EQ(report.code, 0) << said(report);
    EXPECT_TRUE(contains(report.out, "Eksperyment: x\\x1B[2J (ziarno 77")) << report.out;
    EXPECT_EQ(report.out.find('\x1b'), std::string::npos);
    const Ran r = labRun({"export", "store.sqlite", "--instances", "inst"}, dir.path());
    ASSERT_EQ(r.code, 0) << said(r);
    const auto files = contentsOf(dir.path());
    EXPECT_EQ(files.size(), 4u);
    ASSERT_TRUE(files.count("inst/" + kI0 + ".txt"));
    ASSERT_TRUE(files.count("inst/" + kI1 + ".txt"));
    const std::string text = readBytes(dir / ("inst/" + kI0 + ".txt"));
    EXPECT_EQ(text.substr(0, text.find('\n')), "# " + kI0 + ": x\\ntouch PWNED\\ry");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(contains(line, "touch") && line[0] != '#') << line;
    const Store s(db.string(), Store::Mode::Read);
    EXPECT_TRUE(readInstanceFile((dir / ("inst/" + kI0 + ".txt")).string()).sameJobs(s.instances()[0].jobs));
}

// compare looks at everything but the times: a changed order, a run's
// population, an instance's L or a run's status is named, exit code 3.
TEST(StoreFromSomeoneElse, CompareNamesTheFirstDifferenceOfAnythingButTheTimes)
{
    struct Case {
        std::string sql, difference;
    };
    const std::vector<Case> cases = {
        {"UPDATE runs SET \"order\" = '5 4 3 2 1 0' WHERE instance = '" + kI0 + "' AND config = 'c1' AND replicate = 0",
         "przebieg " + kI0 + " c1 0: inne wyniki (cmax albo kolejność)"},
        {"UPDATE runs SET los = 61 WHERE instance = '" + kI1 + "' AND config = 'c2' AND replicate = 1",
         "przebieg " + kI1 + " c2 1: inne wyniki (parametry)"},
        {"UPDATE jobs SET L = L * 2 WHERE instance = '" + kI1 + "' AND job = 2", "instancja " + kI1 + ": inne zadania"},
        {"UPDATE runs SET status = 'failed' WHERE instance = '" + kI0 + "' AND config = 'tabu' AND replicate = 1",
         "przebieg " + kI0 + " tabu 1: inne wyniki (status)"},
        {"UPDATE traces SET mean = mean + 1 WHERE instance = '" + kI1 + "' AND config = 'c1' AND replicate = 0 AND "
         "generation = 2",
         "zbieżność przebiegu " + kI1 + " c1 0: inna"},
        {"UPDATE runs SET time_s = time_s + 5, cpu_s = 7 WHERE instance = '" + kI0 + "' AND config = 'c1'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Scratch dir;
        fs::copy_file(validStore(), dir / "a.sqlite");
        fs::copy_file(validStore(), dir / "b.sqlite");
        sql(dir / "b.sqlite", c.sql);
        {
            const Store a((dir / "a.sqlite").string(), Store::Mode::Read), b((dir / "b.sqlite").string(), Store::Mode::Read);
            EXPECT_EQ(storeDifference(a, b), c.difference);
        }
        const Ran r = labRun({"compare", "a.sqlite", "b.sqlite"}, dir.path());
        if (c.difference.empty()) {
            EXPECT_EQ(r.code, 0) << said(r);
        } else {
            EXPECT_EQ(r.code, 3) << said(r);
            EXPECT_EQ(r.out, "różnica: " + c.difference + "\n");
        }
    }
}

// A store of the first version (no application id, no schema version) is
// read as it is, and `run` migrates it and completes it to the results of
// the same experiment run afresh.
TEST(StoreFromSomeoneElse, AFirstVersionStoreIsReadUnchangedAndMigratedByRun)
{
    Scratch dir;
    writeBytes(dir / "e.toml", kDesign);
    ASSERT_EQ(labRun({"run", "e.toml", "--db", "fresh.sqlite", "--quiet"}, dir.path()).code, 0);
    ASSERT_EQ(labRun({"run", "e.toml", "--db", "part.sqlite", "--quiet", "--shard", "0/2"}, dir.path()).code, 0);
    // The first version's tables, filled from the shard's store.
    const fs::path old = dir / "old.sqlite";
    sql(old, R"sql(
CREATE TABLE experiment (
  id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, fingerprint TEXT NOT NULL,
  master_seed INTEGER NOT NULL, replications INTEGER NOT NULL, file_path TEXT NOT NULL, file_text TEXT NOT NULL,
  created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));
CREATE TABLE instances (ordinal INTEGER NOT NULL UNIQUE, id TEXT PRIMARY KEY, source TEXT NOT NULL,
  n INTEGER NOT NULL, optimum REAL, optimum_order TEXT);
CREATE TABLE jobs (instance TEXT NOT NULL REFERENCES instances(id), job INTEGER NOT NULL,
  a REAL NOT NULL, b REAL NOT NULL, e INTEGER NOT NULL, L REAL NOT NULL, PRIMARY KEY (instance, job));
CREATE TABLE configurations (ordinal INTEGER NOT NULL UNIQUE, id TEXT PRIMARY KEY,
  los INTEGER NOT NULL, lpokolen INTEGER NOT NULL, prodzicielska INTEGER NOT NULL, pmx1 INTEGER,
  pmutacji INTEGER NOT NULL);
CREATE TABLE runs (instance TEXT NOT NULL REFERENCES instances(id), config TEXT NOT NULL REFERENCES configurations(id),
  replicate INTEGER NOT NULL, seed INTEGER NOT NULL,
  los INTEGER NOT NULL, lpokolen INTEGER NOT NULL, prodzicielska INTEGER NOT NULL,
  pmx1 INTEGER NOT NULL, pmx2 INTEGER NOT NULL, pmutacji INTEGER NOT NULL,
  heuristic_cmax REAL NOT NULL, ga_cmax REAL NOT NULL, hybrid_cmax REAL NOT NULL,
  heuristic_order TEXT NOT NULL, ga_order TEXT NOT NULL, hybrid_order TEXT NOT NULL,
  time_s REAL NOT NULL, PRIMARY KEY (instance, config, replicate)) WITHOUT ROWID;
CREATE TABLE traces (instance TEXT NOT NULL, config TEXT NOT NULL, replicate INTEGER NOT NULL,
  generation INTEGER NOT NULL, best REAL NOT NULL, mean REAL NOT NULL, worst REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate, generation)) WITHOUT ROWID;
ATTACH ')sql" + (dir / "part.sqlite").string() + R"sql(' AS p;
INSERT INTO experiment SELECT id, name, fingerprint, master_seed, replications, file_path, file_text, created
  FROM p.experiment;
INSERT INTO instances SELECT * FROM p.instances;
INSERT INTO jobs SELECT * FROM p.jobs;
INSERT INTO configurations SELECT ordinal, id, los, lpokolen, prodzicielska, pmx1, pmutacji FROM p.configurations;
INSERT INTO runs SELECT instance, config, replicate, seed, los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji,
  heuristic_cmax, ga_cmax, hybrid_cmax, heuristic_order, ga_order, hybrid_order, time_s FROM p.runs;
INSERT INTO traces SELECT * FROM p.traces;
DETACH p;
)sql");
    ASSERT_EQ(pragma(old, "user_version"), 0);
    const std::string oldBytes = readBytes(old);

    const Ran fromOld = labRun({"report", "old.sqlite"}, dir.path());
    const Ran fromPart = labRun({"report", "part.sqlite"}, dir.path());
    ASSERT_EQ(fromOld.code, 0) << said(fromOld);
    EXPECT_EQ(fromOld.out, fromPart.out);
    ASSERT_EQ(labRun({"export", "old.sqlite", "--runs", "old.csv"}, dir.path()).code, 0);
    ASSERT_EQ(labRun({"export", "part.sqlite", "--runs", "part.csv"}, dir.path()).code, 0);
    EXPECT_TRUE(readBytes(dir / "old.csv") == readBytes(dir / "part.csv"));
    EXPECT_TRUE(readBytes(old) == oldBytes) << "reading changed the first-version store";
    EXPECT_FALSE(fs::exists(dir / "old.sqlite-journal"));

    const Ran migrated = labRun({"run", "e.toml", "--db", "old.sqlite", "--quiet"}, dir.path());
    ASSERT_EQ(migrated.code, 0) << said(migrated);
    EXPECT_TRUE(contains(migrated.err, "wykonano 4 przebiegi, już w bazie: 4")) << migrated.err;
    EXPECT_EQ(pragma(old, "user_version"), kStoreSchemaVersion);
    EXPECT_EQ(pragma(old, "application_id"), kStoreApplicationId);
    const Ran same = labRun({"compare", "old.sqlite", "fresh.sqlite"}, dir.path());
    EXPECT_EQ(same.code, 0) << said(same);
}

// One writer at a time: a second run or a merge into a store that a run is
// writing is refused at once, while a reader keeps working; a merge whose
// output is among its inputs is refused at once too.
// ctest-labels: threads
TEST(StoreFromSomeoneElse, OneWriterAtATimeAndReadersMeanwhile)
{
    Scratch dir;
    // 2000 runs of about 15 ms each here, half a minute in all, far
    // more than the test waits for (it ends the writer once it has seen it
    // write and the others refused).
    writeBytes(dir / "long.toml", "[experiment]\nname = \"long\"\nseed = 5\nreplications = 1000\n"
                                  "[[instances]]\ncount = 2\nn = 12\npreset = 2\nseed = 3\n"
                                  "[parameters]\nlos = [2000]\nprodzicielska = [200]\nlpokolen = [1000]\n");
    Child writer(labArgs({"run", "long.toml", "--db", "busy.sqlite", "--jobs", "1", "--quiet"}), dir.path());
    // Once runs are stored the writer is surely past its start.
    std::size_t stored = 0;
    for (int i = 0; i < 600 && stored == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        try {
            stored = Store((dir / "busy.sqlite").string(), Store::Mode::Read).runs().size();
        } catch (const Error&) {
        }
    }
    ASSERT_GT(stored, 0u) << "no run stored in 30 s";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"run", "long.toml", "--db", "busy.sqlite", "--quiet"}, {"merge", "busy.sqlite", "busy2.sqlite"}}) {
        fs::copy_file(validStore(), dir / "busy2.sqlite", fs::copy_options::overwrite_existing);
        const Ran second = labRun(args, dir.path());
        EXPECT_EQ(second.code, 1) << said(second);
        EXPECT_TRUE(contains(second.err, "busy.sqlite: baza wyników jest w użyciu")) << second.err;
        EXPECT_LT(second.seconds, 30.0) << "waited for the lock instead of refusing";
    }
    const Ran reader = labRun({"report", "busy.sqlite"}, dir.path());
    EXPECT_EQ(reader.code, 0) << said(reader);
    EXPECT_TRUE(contains(reader.out, "Eksperyment: long")) << reader.out;
    ::kill(writer.pid(), SIGTERM);
    EXPECT_EQ(writer.wait().code, 128 + SIGTERM);

    // The output among the inputs, by its name or through a link.
    fs::copy_file(validStore(), dir / "out.sqlite");
    fs::copy_file(validStore(), dir / "a.sqlite");
    fs::create_symlink("out.sqlite", dir / "link.sqlite");
    const auto before = contentsOf(dir.path());
    for (const char* input : {"out.sqlite", "link.sqlite"}) {
        const Ran r = labRun({"merge", "out.sqlite", "a.sqlite", input}, dir.path());
        EXPECT_EQ(r.code, 1) << said(r);
        EXPECT_TRUE(contains(r.err, "wyjście nie może być zarazem wejściem")) << r.err;
        EXPECT_LT(r.seconds, 30.0);
        EXPECT_EQ(contentsOf(dir.path()), before);
    }
}

// CSV as RFC 4180 writes it: Python's csv module and pandas read every
// exported value back exactly, with a configuration named `a b,c"d` and an
// instance file whose name has a blank.
TEST(StoreFromSomeoneElse, CsvReadsBackExactlyInPythonAndPandas)
{
    Scratch dir;
    writeInstanceFile((dir / "my inst.txt").string(), drawInstances(4, 7, presetRanges(1), 1)[0]);
    writeBytes(dir / "e.toml", R"([experiment]
name = "csv"
seed = 3
replications = 2

[[instances]]
files = ["my inst.txt"]

[[instances]]
count = 1
n = 7
preset = 1
seed = 2

[[configurations]]
name = 'a b,c"d'
los = 60
prodzicielska = 10
lpokolen = 3

[[configurations]]
name = "plain"
los = 100
prodzicielska = 10
lpokolen = 3
)");
    ASSERT_EQ(labRun({"run", "e.toml", "--db", "s.sqlite", "--quiet"}, dir.path()).code, 0);
    const Ran exported = labRun({"export", "s.sqlite", "--runs", "runs.csv"}, dir.path());
    ASSERT_EQ(exported.code, 0) << said(exported);
    ASSERT_EQ(labRun({"report", "s.sqlite", "--csv", "table.csv"}, dir.path()).code, 0);

    // The values as the store holds them, each at full precision.
    std::string expected = "instance\tconfig\treplicate\tseed\tga_cmax\toptimum\ttime_s\torder\n";
    auto number = [](double x) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        return std::string(buf);
    };
    const Store s((dir / "s.sqlite").string(), Store::Mode::Read);
    ASSERT_EQ(s.runs().size(), 8u);
    for (const auto& r : s.runs())
        expected += r.instance + "\t" + r.config + "\t" + std::to_string(r.replicate) + "\t" + std::to_string(r.seed) +
                    "\t" + number(r.outcome.gaCmax) + "\t" + number(*r.optimum) + "\t" + number(r.outcome.timeS) +
                    "\t" + r.outcome.order + "\n";
    writeBytes(dir / "expected.tsv", expected);
    writeBytes(dir / "check.py", R"py(import csv, sys
import pandas as pd
runs, table, expected = sys.argv[1:4]
problems = []
with open(expected, encoding="utf-8") as f:
    lines = [line.rstrip("\n").split("\t") for line in f]
header, wanted = lines[0], lines[1:]
with open(runs, newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
texts = pd.read_csv(runs, dtype=str, keep_default_na=False)
# pandas' default reading of numbers may miss by a unit in the last place;
# its round-trip reading is exact.
numbers = pd.read_csv(runs, float_precision="round_trip")
if len(rows) != len(wanted) or len(texts) != len(wanted):
    problems.append("rows: %d, %d, expected %d" % (len(rows), len(texts), len(wanted)))
for k, want in enumerate(wanted[: len(rows)]):
    for column, value in zip(header, want):
        got = (rows[k][column], texts[column][k], numbers[column][k])
        if column in ("instance", "config", "order"):
            same = got[0] == value and got[1] == value and str(got[2]) == value
        else:
            same = all(float(g) == float(value) for g in got)
        if not same:
            problems.append("row %d %s: %r, expected %r" % (k, column, got, value))
with open(table, newline="", encoding="utf-8") as f:
    configs = [row["config"] for row in csv.DictReader(f)]
if configs != ['a b,c"d', "plain"] or list(pd.read_csv(table)["config"]) != configs:
    problems.append("table: %r" % configs)
means = pd.read_csv(table, float_precision="round_trip")["ga_rpd_mean"]
with open(table, newline="", encoding="utf-8") as f:
    for k, row in enumerate(csv.DictReader(f)):
        if float(row["ga_rpd_mean"]) != means[k]:
            problems.append("table row %d: %r and %r" % (k, row["ga_rpd_mean"], means[k]))
print("\n".join(problems) if problems else "ok")
)py");
    const Ran py = launch({"/usr/bin/python3", "-W", "ignore", "check.py", "runs.csv", "table.csv", "expected.tsv"},
                          dir.path());
    EXPECT_EQ(py.code, 0) << said(py);
    EXPECT_EQ(py.out, "ok\n") << py.err;
}

// The commands replay prints are pasted into a shell: a store path with a
// ';' and a '#' in it stays one word, and the steps replay the run.
TEST(StoreFromSomeoneElse, ReplayedCommandsArePasteSafe)
{
    Scratch dir;
    const fs::path odd = dir / "x;touch REPLAY-PWNED;#";
    fs::create_directories(odd);
    fs::create_directories(dir / "paste");
    writeBytes(odd / "e.toml", kDesign);
    const std::string db = (odd / "s;touch REPLAY-PWNED;#.sqlite").string();
    ASSERT_EQ(labRun({"run", "e.toml", "--db", db, "--quiet"}, odd).code, 0);
    const Ran steps = labRun({"replay", db, kI1, "c2", "1"}, dir / "paste");
    ASSERT_EQ(steps.code, 0) << said(steps);
    const std::string path = fs::path(LEARNSCHED_LAB).parent_path().string() + ":" +
                             fs::path(LEARNSCHED_CLI).parent_path().string() + ":" + std::getenv("PATH");
    const Ran pasted = launch({"/bin/sh", "-c", steps.out}, dir / "paste", {{"PATH", path}});
    EXPECT_EQ(pasted.code, 0) << said(pasted) << "\n" << steps.out;
    for (const fs::path& where : {dir.path(), odd, dir / "paste", dir / "paste/instances"})
        EXPECT_FALSE(fs::exists(where / "REPLAY-PWNED")) << where;
    // The driver printed the stored run's values.
    const auto run = Store(db, Store::Mode::Read).run({kI1, "c2", 1});
    ASSERT_TRUE(run.has_value());
    std::map<std::string, std::string> field;
    std::istringstream lines(pasted.out);
    for (std::string l; std::getline(lines, l);)
        if (const auto eq = l.find('='); eq != std::string::npos) field[l.substr(0, eq)] = l.substr(eq + 1);
    EXPECT_EQ(static_cast<float>(std::strtold(field["GCmax"].c_str(), nullptr)), run->outcome.gaCmax) << pasted.out;
    EXPECT_EQ(static_cast<float>(std::strtold(field["SGCmax"].c_str(), nullptr)), run->outcome.hybridCmax);
}

// The irace runner believes a cached optimum only when its order gives its
// value again; without a home or a cache folder it writes no cache at all,
// in particular none in a shared temporary folder.
TEST(StoreFromSomeoneElse, TheIraceRunnersCacheIsCheckedAndNeverShared)
{
    Scratch dir;
    writeInstanceFile((dir / "i.txt").string(), drawInstances(9, 7, presetRanges(1), 1)[0]);
    fs::create_directories(dir / "cache");
    fs::create_directories(dir / "tmp");
    const std::vector<std::string> args = {"irace-runner", "c1", "i1", "123", "i.txt", "--los", "60",
                                           "--prodzicielska", "10", "--lpokolen", "3"};
    const EnvChanges cached = {{"LEARNSCHED_LAB_CACHE", (dir / "cache").string()}};
    const Ran fresh = labRun(args, dir.path(), cached);
    ASSERT_EQ(fresh.code, 0) << said(fresh);
    ASSERT_EQ(std::distance(fs::directory_iterator(dir / "cache"), fs::directory_iterator()), 1);
    const fs::path entry = fs::directory_iterator(dir / "cache")->path();
    const std::string good = readBytes(entry);
    const auto first = good.find('\n'), second = good.find('\n', first + 1);
    const std::string value = good.substr(0, first), order = good.substr(first + 1, second - first - 1),
                      rest = good.substr(second);
    ASSERT_EQ(order.size(), 13u) << good;  // seven jobs
    const std::vector<std::pair<const char*, std::string>> edits = {
        {"a smaller value", std::to_string(std::strtod(value.c_str(), nullptr) / 2) + "\n" + order + rest},
        {"an order that is not a permutation", value + "\n0 0 1 2 3 4 5" + rest},
        {"an infinite value", "inf\n" + order + rest},
        {"no value", "\n" + order + rest},
    };
    for (const auto& [what, text] : edits) {
        SCOPED_TRACE(what);
        writeBytes(entry, text);
        const Ran r = labRun(args, dir.path(), cached);
        EXPECT_EQ(r.code, 0) << said(r);
        EXPECT_EQ(r.out, fresh.out);
        EXPECT_EQ(readBytes(entry), good) << "the entry was not computed anew";
    }
    const std::string sharedBefore = fs::exists("/tmp/learnsched-lab") ? "there" : "";
    const Ran homeless = labRun(args, dir.path(),
                             {{"HOME", std::nullopt},
                              {"XDG_CACHE_HOME", std::nullopt},
                              {"LEARNSCHED_LAB_CACHE", std::nullopt},
                              {"TMPDIR", (dir / "tmp").string()}});
    EXPECT_EQ(homeless.code, 0) << said(homeless);
    EXPECT_EQ(homeless.out, fresh.out);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    if (sharedBefore.empty()) {
        EXPECT_FALSE(fs::exists("/tmp/learnsched-lab"));
    }
    // A cache folder that others can write into is neither used nor made
    // this user's own.
    fs::create_directories(dir / "shared");
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
    const Ran shared = labRun(args, dir.path(), {{"LEARNSCHED_LAB_CACHE", (dir / "shared").string()}});
    EXPECT_EQ(shared.code, 0) << said(shared);
    EXPECT_EQ(shared.out, fresh.out);
    EXPECT_TRUE(fs::is_empty(dir / "shared"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
}

// An instance whose exact optimum needs the search of every order is
// refused above ten jobs by check, run and the irace runner, naming the job
// and the value; at ten jobs the search runs, and a stop signal ends it.
TEST(StoreFromSomeoneElse, AnOptimumThatNeedsTheFullSearchIsRefusedOrStoppable)
{
    Scratch dir;
    struct Bad {
        const char* file;
        int job;  // from 0
        float a;
        std::int32_t e;
        std::string named;
    };
    const std::vector<Bad> bad = {{"e0.txt", 3, -1, 0, "zadanie 4: e = 0 (mniej niż 1)"},
                                  {"huge-a.txt", 0, 3e38f, -1, "zadanie 1: a = 3e+38"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.file);
        Instance jobs = drawInstances(11, 11, presetRanges(1), 1)[0];
        if (b.e >= 0) jobs.e[static_cast<std::size_t>(b.job)] = b.e;
        if (b.a >= 0) jobs.a[static_cast<std::size_t>(b.job)] = b.a;
        writeInstanceFile((dir / b.file).string(), jobs);
        writeBytes(dir / "big.toml", std::string("[experiment]\nseed = 1\n[[instances]]\nfiles = [\"") + b.file +
                                         "\"]\n[parameters]\nlos = [60]\nprodzicielska = [10]\nlpokolen = [3]\n");
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"check", "big.toml"},
                 {"run", "big.toml", "--db", "big.sqlite"},
                 {"irace-runner", "c1", "i1", "5", b.file, "--los", "60", "--prodzicielska", "10"}}) {
            const Ran r = labRun(args, dir.path());
            EXPECT_EQ(r.code, 1) << said(r);
            EXPECT_TRUE(contains(r.err, b.named)) << r.err;
            EXPECT_TRUE(contains(r.err, "11! kolejności")) << r.err;
            EXPECT_LT(r.seconds, 30.0);
        }
        EXPECT_FALSE(fs::exists(dir / "big.sqlite"));
    }

    Instance ten = drawInstances(10, 10, presetRanges(1), 1)[0];
    ten.e[2] = 0;
    writeInstanceFile((dir / "ten.txt").string(), ten);
    writeBytes(dir / "ten.toml", "[experiment]\nseed = 1\n[[instances]]\nfiles = [\"ten.txt\"]\n"
                                 "[parameters]\nlos = [60]\nprodzicielska = [10]\nlpokolen = [3]\n");
    Child run(labArgs({"run", "ten.toml", "--db", "ten.sqlite", "--quiet"}), dir.path());
    // The store exists once the experiment is bound, right before the search.
    for (int i = 0; i < 400 && !fs::exists(dir / "ten.sqlite"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(run.pid(), SIGTERM);
    const Ran stopped = run.wait();
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(stopped.code, 128 + SIGTERM) << said(stopped);
    // The whole search takes about 18 s; a stop is seen within its checks.
    EXPECT_LT(after, 5.0);
    EXPECT_EQ(Store((dir / "ten.sqlite").string(), Store::Mode::Read).runs().size(), 0u);
}

// Experiment files that would exhaust the machine or its reader are
// refused with a clear message before anything is expanded: by the
// library and by `check`, at once.
TEST(StoreFromSomeoneElse, HostileExperimentsAreRefusedBeforeAnythingIsExpanded)
{
    Scratch dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const std::string head = "[experiment]\nseed = 1\n[[instances]]\ncount = 1\nn = 6\nseed = 1\n";
    auto values = [](int from, int count) {
        std::string s = "[";
        for (int v = from; v < from + count; ++v) s += (v > from ? ", " : "") + std::to_string(v);
        return s + "]";
    };
    std::string deep = "a";
    for (int i = 1; i < 50000; ++i) deep += ".a";
    struct Case {
        const char* name;
        std::string file;  // a name in dir, or the text of e.toml
        std::string message;
        bool written = true;
    };
    const std::vector<Case> cases = {
        {"a grid of 27 million configurations",
         head + "[parameters]\nlos = " + values(50, 300) + "\nlpokolen = " + values(2, 300) +
             "\nprodzicielska = " + values(10, 300) + "\n",
         "e.toml:7: siatka parametrów daje więcej niż 100000 konfiguracji"},
        {"101 million runs",
         "[experiment]\nseed = 1\nreplications = 10\n[[instances]]\ncount = 100000\nn = 6\nseed = 1\n"
         "[parameters]\nlos = " + values(50, 101) + "\nprodzicielska = [10]\nlpokolen = [2]\n",
         "e.toml:1: eksperyment ma 101000000 przebiegów, więcej niż 100000000"},
        {"a dotted key of 50000 parts", head + deep + " = 1\n", "e.toml:7: klucz z więcej niż 256 częściami"},
        {"a table header of 50000 parts", head + "[" + deep + "]\n", "e.toml:7: klucz z więcej niż 256 częściami"},
        {"an inline table key of 50000 parts", head + "x = { " + deep + " = 1 }\n",
         "e.toml:7: klucz z więcej niż 256 częściami"},
        {"a syntax error", "[experiment]\nname = \"x\"\nseed = 1 2\n", "e.toml:3:10: błąd składni TOML: "},
        {"a key with an escape character", head + "\"\\u001b[2Jx\" = 1\n",
         "e.toml:7: nieznany klucz \\x1B[2Jx w [[instances]]"},
        {"a pattern with an escape character", "[experiment]\nseed = 1\n[[instances]]\nfiles = [\"\\u001b[2J*\"]\n",
         "e.toml:4: brak plików pasujących do \\x1B[2J*"},
        {"an instance file that is a FIFO", "[experiment]\nseed = 1\n[[instances]]\nfiles = [\"fifo.txt\"]\n",
         "fifo.txt: to nie jest zwykły plik"},
        {"an experiment that is a FIFO", "fifo.toml", "fifo.toml: to nie jest zwykły plik", false},
        {"an experiment that is a device", "/dev/zero", "/dev/zero: to nie jest zwykły plik", false},
        {"an experiment that is a folder", ".", "to jest katalog, nie plik", false},
        {"an experiment of 2 MiB", head + std::string(2 << 20, '#'), "bajtów, a przyjmuję najwyżej 1048576"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.written ? "e.toml" : c.file;
        if (c.written) writeBytes(dir / "e.toml", c.file);
        std::string refusal;
        try {
            loadExperiment(c.written ? (dir / "e.toml").string() : (dir / file).string());
        } catch (const Error& e) {
            refusal = e.what();
        }
        EXPECT_TRUE(contains(refusal, c.message)) << refusal;
        const Ran r = labRun({"check", file}, dir.path());
        EXPECT_EQ(r.code, 1) << said(r);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a control character reached the terminal";
        EXPECT_LT(r.seconds, 30.0);
    }
}

// Counts in the messages take the Polish plural forms, and every usage
// error exits with 2.
TEST(StoreFromSomeoneElse, PluralFormsAndUsageErrors)
{
    Scratch dir;
    const std::vector<std::pair<int, const char*>> replications = {
        {1, "1 powtórzenie)"}, {2, "2 powtórzenia)"}, {5, "5 powtórzeń)"},
        {12, "12 powtórzeń)"}, {22, "22 powtórzenia)"}, {112, "112 powtórzeń)"}};
    for (const auto& [count, words] : replications) {
        writeBytes(dir / "p.toml", "[experiment]\nseed = 1\nreplications = " + std::to_string(count) +
                                       "\n[[instances]]\ncount = 1\nn = 6\nseed = 1\n");
        const Ran r = labRun({"check", "p.toml"}, dir.path());
        EXPECT_EQ(r.code, 0) << said(r);
        EXPECT_TRUE(contains(r.out, words)) << r.out;
    }
    const std::string grid = "[experiment]\nseed = 1\n[[instances]]\ncount = 1\nn = 6\nseed = 1\n[parameters]\n"
                             "prodzicielska = [10]\nlpokolen = [2]\nlos = ";
    writeBytes(dir / "five.toml", grid + "[50, 51, 52, 53, 54]\n");
    Ran r = labRun({"run", "five.toml", "--db", "p.sqlite", "--quiet"}, dir.path());
    EXPECT_EQ(r.code, 0) << said(r);
    EXPECT_TRUE(contains(r.err, "gotowe: wykonano 5 przebiegów, już w bazie: 0")) << r.err;
    writeBytes(dir / "five.toml", grid + "[50, 51, 52, 53, 54, 55, 56]\n");
    r = labRun({"run", "five.toml", "--db", "p.sqlite", "--quiet"}, dir.path());
    EXPECT_TRUE(contains(r.err, "gotowe: wykonano 2 przebiegi, już w bazie: 5")) << r.err;

    const std::vector<std::vector<std::string>> usage = {
        {},
        {"bogus"},
        {"run", "five.toml"},
        {"run", "five.toml", "--db", "x.sqlite", "--jobs", "many"},
        {"run", "five.toml", "--db", "x.sqlite", "--shard", "3/3"},
        {"report"},
        {"report", "p.sqlite", "q.sqlite"},
        {"report", "p.sqlite", "--bogus"},
        {"export", "p.sqlite"},
        {"plot", "p.sqlite"},
        {"replay", "p.sqlite", "i", "c1", "-1"},
        {"irace-runner", "c1", "i1", "seed", "i.txt"},
        {"irace-runner", "c1", "i1", "1", "i.txt", "--los", "many"},
    };
    for (const auto& args : usage) {
        r = labRun(args, dir.path());
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]) << " " << said(r);
        EXPECT_TRUE(contains(r.err, "użycie: learnsched-lab")) << r.err;
    }
    r = labRun({"report", "p.sqlite", "--bogus"}, dir.path());
    EXPECT_TRUE(contains(r.err, "learnsched-lab: błąd w argumentach (")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.sqlite"));
    // Help that cannot be written is a failure too.
    for (const char* program : {LEARNSCHED_LAB, LEARNSCHED_CLI}) {
        const Ran full = Child({program, "--help"}, dir.path(), {}, "/dev/full").wait();
        EXPECT_NE(full.code, 0) << program << " " << said(full);
    }
}

// Outputs appear whole or not at all: on a disk that is full after 512 bytes
// every export, report table and plot fails with a clear message and
// leaves the earlier files as they were and nothing beside them.
TEST(StoreFromSomeoneElse, AFullDiskLeavesEveryEarlierOutputAsItWas)
{
    Scratch dir;
    fs::copy_file(validStore(), dir / "store.sqlite");
    fs::create_directories(dir / "plots");
    for (const char* f : {"runs.csv", "traces.csv", "table.csv", "plots/rpd-boxplot.png", "plots/convergence.svg"})
        writeBytes(dir / f, std::string("earlier ") + f);
    const std::vector<std::vector<std::string>> commands = {
        {"export", "store.sqlite", "--runs", "runs.csv"},
        {"export", "store.sqlite", "--traces", "traces.csv"},
        {"report", "store.sqlite", "--csv", "table.csv"},
        {"plot", "store.sqlite", "--out", "plots"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.back());
        const auto before = contentsOf(dir.path());
        const Ran r = Child(labArgs(args), dir.path(), {}, "", 512).wait();
        EXPECT_EQ(r.code, 1) << said(r);
        EXPECT_TRUE(contains(r.err, "Nie można zapisać pliku")) << r.err;
        EXPECT_EQ(contentsOf(dir.path()), before);
    }
}

// A file is written under a fresh name of its own beside the target, never
// through a name someone could have prepared: links planted at the names a
// temporary file once had are not followed. A target that is not a file is
// not written at all.
TEST(StoreFromSomeoneElse, LinksPlantedAtTemporaryNamesAreNotFollowed)
{
    Scratch dir;
    fs::copy_file(validStore(), dir / "store.sqlite");
    writeBytes(dir / "victim", "victim");
    struct Case {
        std::vector<std::string> argv;
        const char* target;
    };
    const std::vector<Case> cases = {
        {{LEARNSCHED_CLI, "save", "x.txt"}, "x.txt"},
        {{LEARNSCHED_LAB, "export", "store.sqlite", "--runs", "runs.csv"}, "runs.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        writeBytes(dir / c.target, "old");
        for (const std::string& name : {std::string(c.target) + ".tmp", "." + std::string(c.target) + ".tmp"})
            fs::create_symlink("victim", dir / name);
        const Ran r = launch(c.argv, dir.path());
        EXPECT_EQ(r.code, 0) << said(r);
        EXPECT_EQ(readBytes(dir / "victim"), "victim");
        EXPECT_NE(readBytes(dir / c.target), "old");
        EXPECT_TRUE(fs::is_symlink(dir / (std::string(c.target) + ".tmp")));
    }
    // A target that is not a regular file is refused at once and stays.
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    const Ran fifo = labRun({"export", "store.sqlite", "--runs", "fifo.csv"}, dir.path());
    EXPECT_EQ(fifo.code, 1) << said(fifo);
    EXPECT_TRUE(contains(fifo.err, "Nie można zapisać pliku fifo.csv: to nie jest zwykły plik")) << fifo.err;
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "fifo.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

#endif

// A store of many instances and many configurations but few runs is read
// in memory that follows its runs, not the product of the two: a small file
// can name 3000 of each.
TEST(StoreFromSomeoneElse, AWideStoreOfFewRunsIsReportedInLittleMemory)
{
    Scratch dir;
    const fs::path db = dir / "wide.sqlite";
    fs::copy_file(validStore(), db);
    sql(db, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
            "INSERT INTO instances (ordinal, id, source, n) SELECT 10 + i, 'w' || i, 'x', 6 FROM k;"
            "INSERT INTO jobs (instance, job, a, b, e, L) SELECT i.id, j.job, j.a, j.b, j.e, j.L FROM instances i, jobs j "
            "WHERE i.id LIKE 'w%' AND j.instance = '" + kI0 + "';"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
            "INSERT INTO configurations (ordinal, id, solver, los, lpokolen, prodzicielska, pmx1, pmutacji) "
            "SELECT 10 + i, 'w' || i, 'genetic', 60, 3, 10, NULL, 10 FROM k;");
    ASSERT_LT(fs::file_size(db), 4u * 1024 * 1024);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"report", db.string()}, std::vector<std::string>{"plot", db.string(), "--out",
                                                                                    (dir / "p").string(), "--format", "svg"}}) {
        const auto argv = labArgs(command);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(98);
        }
        int status = 0;
        rusage usage{};
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command[0];
#if !defined(__SANITIZE_ADDRESS__)
        // A dense table of 3000 × 3000 cells alone would take hundreds of MiB.
        EXPECT_LT(usage.ru_maxrss, 200 * 1024) << command[0] << ": " << usage.ru_maxrss << " KiB";
#endif
    }
}

// The fuzzers start from stores of today's schema: the corpus's valid
// store and its first-version store are read whole (fuzz/make_store_corpus.py
// makes them again after a change of the schema).
TEST(StoreFromSomeoneElse, TheFuzzCorpusStartsFromStoresOfTodaysSchema)
{
    for (const char* name : {"valid", "first_version"}) {
        const fs::path p = fs::path(LEARNSCHED_SOURCE_DIR) / "fuzz/corpus/store" / name;
        EXPECT_EQ(libraryRefusal(p), "") << name;
    }
}
