// learnsched-lab: experiments of many seeded runs of the first compute
// command against the exact optimum, in parallel and resumable, with a
// results store, statistics, exports, plots and an irace target runner.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "app/version.h"
#include "arguments.h"
#include "lab/experiment.h"
#include "lab/external_solver.h"
#include "lab/plot_data.h"
#include "lab/report.h"
#include "lab/runner.h"
#include "lab/seeds.h"
#include "lab/solver_run.h"
#include "lab/store.h"
#include "lab/text.h"
#include "model/files.h"
#include "model/evaluation.h"
#include "model/instance.h"
#include "model/problem_state.h"
#include "solvers/commands.h"
#include "solvers/run_memory.h"

using namespace learnsched;
using namespace learnsched::lab;
using learnsched::lab::cli::Arguments;
using learnsched::lab::cli::usage;

namespace {

// The stop of `run`, asked for by SIGINT or SIGTERM.
StopToken stopToken;

extern "C" void stopOnSignal(int signalNumber)
{
    stopToken.request(signalNumber);
}

// SIGINT and SIGTERM end the experiment at the runs' next cancel check with
// every finished run stored; a second one ends the process at once.
void stopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::string runs(long long n) { return countText(n, "przebieg", "przebiegi", "przebiegów"); }

int cmdRun(const std::vector<std::string>& args)
{
    const Arguments p(args,
          {{"db"}, {"jobs"}, {"shard"},
           {"quiet", false}, {"max-failures"},
           {"retry-failed", false}},
          2, 2);
    if (!p.isSet("db")) usage("run: brak --db WYNIKI.sqlite");
    const std::string path = p.positional()[1];
    RunnerOptions opt;
    opt.jobs = p.intOption("jobs", 0);
    if (opt.jobs < 0) usage("--jobs: oczekiwano liczby dodatniej");
    if (p.isSet("shard")) {
        try {
            opt.shard = parseShard(p.value("shard"));
        } catch (const Error& e) {
            usage(e.what());
        }
    }
    opt.progress = !p.isSet("quiet");
    opt.stop = &stopToken;
    opt.maxFailures = p.intOption("max-failures", 0);
    if (opt.maxFailures < 0 || (p.isSet("max-failures") && opt.maxFailures == 0))
        usage("--max-failures: oczekiwano liczby dodatniej");
    opt.retryFailed = p.isSet("retry-failed");
    // From the start: a stop that comes while the store is opened or bound
    // is seen by the first check.
    stopOnSignals();
    const Experiment ex = loadExperiment(path);
    Store store(p.value("db"), Store::Mode::Write);
    const InstanceTables tables(ex.instances);
    const auto sum = runExperiment(ex, path, store, labRunsOn(tables), solverOptimum, opt);
    const std::string notOk = sum.notOk ? ", w tym nie ok: " + std::to_string(sum.notOk) + " (zob. report)" : "";
    if (sum.failureLimit) {
        // "po 2 przebiegach" would need the locative of countText's words:
        // the count stands after a colon instead.
        std::fprintf(stderr,
                     "zatrzymano po osiągnięciu --max-failures %lld (przebiegi, które nie są ok: %lld, zob. report): "
                     "wykonano i zapisano %s\n",
                     static_cast<long long>(opt.maxFailures), static_cast<long long>(sum.notOk),
                     runs(sum.completed).c_str());
        return 1;
    }
    if (sum.stopped) {
        const int signalNumber = stopToken.requested();
        std::fprintf(stderr,
                     "przerwano (sygnał %d): wykonano i zapisano %s, już w bazie: %lld, w tej części: %lld; "
                     "to samo polecenie wykona resztę\n",
                     signalNumber, runs(sum.completed).c_str(), static_cast<long long>(sum.skipped),
                     static_cast<long long>(sum.inShard));
        return signalNumber > 0 ? 128 + signalNumber : 1;
    }
    std::fprintf(stderr, "gotowe: wykonano %s, już w bazie: %lld, w tej części: %lld, %.1f s%s\n",
                 runs(sum.completed).c_str(), static_cast<long long>(sum.skipped),
                 static_cast<long long>(sum.inShard), sum.seconds, notOk.c_str());
    return 0;
}

int cmdCheck(const std::vector<std::string>& args)
{
    const Arguments p(args, {}, 2, 2);
    const Experiment ex = loadExperiment(p.positional()[1]);
    std::cout << "eksperyment: " << shownText(ex.name) << " (ziarno " << ex.masterSeed << ", "
              << countText(ex.replications, "powtórzenie", "powtórzenia", "powtórzeń") << ")\n";
    std::cout << "instancje: " << ex.instances.size() << "\n";
    for (const auto& i : ex.instances)
        std::cout << "  " << i.id << "  n=" << i.jobs.n << "  " << shownText(i.source) << "\n";
    std::cout << "konfiguracje: " << ex.configurations.size() << "\n";
    for (const auto& c : ex.configurations) {
        std::cout << "  " << shownText(c.id) << "  " << c.describe();
        if (!c.builtIn())
            std::cout << "  polecenie: " << shellJoin(c.command) << " (" << shownText(c.executable)
                      << "), limit czasu " << exactText(c.timeLimit) << " s";
        std::cout << "\n";
    }
    if (!ex.skipped.empty()) {
        std::cout << "pominięte kombinacje siatki (infeasible = \"skip\"): " << ex.skipped.size() << "\n";
        for (const auto& k : ex.skipped) std::cout << "  " << k.parameters << ": " << k.rule << "\n";
    }
    std::cout << "przebiegi: " << ex.runCount() << "\n";
    return 0;
}

int cmdMerge(const std::vector<std::string>& args)
{
    const Arguments p(args, {}, 3, -1);
    const std::string output = p.positional()[1];
    std::vector<std::string> inputs;
    for (std::size_t i = 2; i < p.positional().size(); ++i) inputs.push_back(p.positional()[i]);
    const auto added = mergeStores(output, inputs);
    long long total = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::fprintf(stderr, "%s: nowe: %s\n", shownText(inputs[i]).c_str(), runs(added[i]).c_str());
        total += added[i];
    }
    std::fprintf(stderr, "razem dodano %s do %s\n", runs(total).c_str(), shownText(output).c_str());
    return 0;
}

int cmdReport(const std::vector<std::string>& args)
{
    const Arguments p(args,
          {{"csv"}, {"format"},
           {"per-instance", false}},
          2, 2);
    ReportFormat format = ReportFormat::Text;
    if (p.isSet("format")) {
        const std::string& f = p.value("format");
        if (f == "text") format = ReportFormat::Text;
        else if (f == "markdown") format = ReportFormat::Markdown;
        else if (f == "latex") format = ReportFormat::Latex;
        else usage("--format " + shownText(f) + ": oczekiwano text, markdown albo latex");
    }
    const Store store(p.positional()[1], Store::Mode::Read);
    const Report r = buildReport(store);
    if (p.isSet("csv")) writeReportCsv(r, p.value("csv"));
    std::cout << reportText(r, format, p.isSet("per-instance"));
    return 0;
}

int cmdExport(const std::vector<std::string>& args)
{
    const Arguments p(args, {{"runs"}, {"traces"},
                    {"instances"}},
          2, 2);
    if (!p.isSet("runs") && !p.isSet("traces") && !p.isSet("instances"))
        usage("export: podaj --runs, --traces lub --instances");
    const Store store(p.positional()[1], Store::Mode::Read);
    if (p.isSet("runs")) writeRunsCsv(store, p.value("runs"));
    if (p.isSet("traces")) writeTracesCsv(store, p.value("traces"));
    if (p.isSet("instances")) exportInstances(store, p.value("instances"));
    return 0;
}


int cmdCompare(const std::vector<std::string>& args)
{
    const Arguments p(args, {}, 3, 3);
    const Store a(p.positional()[1], Store::Mode::Read);
    const Store b(p.positional()[2], Store::Mode::Read);
    const std::string diff = storeDifference(a, b);
    if (diff.empty()) {
        std::cout << "te same wyniki (wszystko oprócz czasów)\n";
        return 0;
    }
    std::cout << "różnica: " << shownText(diff, 1000) << "\n";
    return 3;
}

int cmdReplay(const std::vector<std::string>& args)
{
    const Arguments p(args, {}, 5, 5);
    const std::string storePath = p.positional()[1];
    const std::string inst = p.positional()[2], cfg = p.positional()[3];
    std::int32_t rep = -1;
    {
        const std::string& t = p.positional()[4];
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), rep);
        if (ec != std::errc() || end != t.data() + t.size() || rep < 0)
            usage("replay: POWTÓRZENIE to liczba całkowita nieujemna");
    }
    const Store store(storePath, Store::Mode::Read);
    const auto ex = store.experiment();
    if (!ex) throw Error(shownText(storePath) + ": baza nie zawiera eksperymentu");
    const auto run = store.run({inst, cfg, rep});
    if (!run)
        throw Error("replay: baza nie ma przebiegu " + shownText(inst, 100) + " " + shownText(cfg, 100) + " " +
                    std::to_string(rep));
    for (const auto& i : store.instances()) {
        if (i.id != inst) continue;
        for (const auto& c : store.configurations()) {
            if (c.id != cfg) continue;
            if (!c.builtIn()) {
                // What the lab ran, with the instance from the export
                // (relative first words from the experiment file's folder).
                std::cout << "learnsched-lab export " << shellQuote(storePath) << " --instances instances\n";
                if (c.command[0].find('/') != std::string::npos && c.command[0][0] != '/')
                    std::cout << "# " << shownText(c.command[0])
                              << ": względem katalogu pliku eksperymentu (" << shownText(ex->filePath) << ")\n";
                std::cout << shellJoin(solverArguments(c, "instances/" + inst + ".txt", run->seed)) << "\n";
                return 0;
            }
            // The steps would run this population: one the machine cannot
            // hold is refused here, as the driver would refuse it.
            ProblemState s = stateOf(i.jobs, RunParameters{});
            s.populationSize = c.los;
            s.generationCount = c.lpokolen;
            s.parentPoolSize = c.prodzicielska;
            checkRunMemory(s);
            std::cout << "learnsched-lab export " << shellQuote(storePath) << " --instances instances\n";
            std::cout << "learnsched-cli " << replaySteps("instances/" + inst + ".txt", i.jobs, c, run->seed) << "\n";
            return 0;
        }
    }
    throw Error("replay: przebieg bez instancji albo konfiguracji");
}

// The folder of the irace runner's cache of optima: one only this user can
// write, or none.
std::optional<std::string> cacheFolder()
{
    std::string dir;
    if (const char* c = std::getenv("LEARNSCHED_LAB_CACHE"); c && *c) dir = c;
    else if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) dir = std::string(x) + "/learnsched-lab";
    else if (const char* h = std::getenv("HOME"); h && *h) dir = std::string(h) + "/.cache/learnsched-lab";
    else return std::nullopt;
    // A folder made here is made this user's only; one that was there is
    // left as it is, and used only if nobody else can write into it.
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        return std::nullopt;
    return dir;
}

// The optimum of an instance file, cached under the digest of its content
// so that parallel runners of irace compute it once and never read half a
// file: the cache entry is written whole (aside, then renamed). An entry is
// believed only when its order gives its value again.
Optimum cachedOptimum(const Instance& jobs)
{
    const std::string text = instanceText(jobs);
    const auto dir = cacheFolder();
    std::string file;
    if (dir) {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
        file = *dir + "/optimum-" + name + ".txt";
        try {
            const std::string entry = readRegularFile(file, 64 * 1024);
            // The value, the order, then the instance text, so that a digest
            // collision is seen rather than believed.
            const auto first = entry.find('\n');
            const auto second = first == std::string::npos ? std::string::npos : entry.find('\n', first + 1);
            if (second != std::string::npos && entry.substr(second + 1) == text) {
                char* end = nullptr;
                const std::string valueText = entry.substr(0, first);
                const float value = std::strtof(valueText.c_str(), &end);
                const auto order = parseOrder(entry.substr(first + 1, second - first - 1), jobs.n);
                if (end == valueText.c_str() + valueText.size() && order) {
                    const ProblemState s = stateOf(jobs, RunParameters{});
                    HeuristicOrder seq{};
                    for (int v = 0; v < jobs.n; ++v) seq[static_cast<std::size_t>(v)] = (*order)[static_cast<std::size_t>(v)];
                    if (evaluateOrder(s, seq.data(), nullptr) == value) return {value, orderText(*order)};
                }
            }
        } catch (const std::exception&) {
            // No entry, or one that is not believed: computed anew.
        }
    }
    const Optimum o = solverOptimum(jobs, stopToken);
    if (dir) {
        char v[64];
        std::snprintf(v, sizeof v, "%.9g", static_cast<double>(o.cmax));
        try {
            writeFileAtomically(file, std::string(v) + "\n" + o.order + "\n" + text);
        } catch (const Error&) {
            // A cache that cannot be written only costs time.
        }
    }
    return o;
}

int cmdIraceRunner(const std::vector<std::string>& args)
{
    const Arguments p(args,
          {{"los"}, {"lpokolen"}, {"prodzicielska"}, {"pmx1"},
           {"pmutacji"}},
          5, 5);
    std::uint64_t seed = 0;
    const std::string& seedText = p.positional()[3];
    const auto [end, ec] = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    if (ec != std::errc() || end != seedText.data() + seedText.size())
        usage("irace-runner: SEED to liczba całkowita nieujemna, jest " + shownText(p.positional()[3]));
    // Every argument is read before any file, so that a usage error is one
    // whatever the files hold.
    Configuration c;
    c.id = p.positional()[1];
    c.los = p.intOption("los", c.los);
    c.lpokolen = p.intOption("lpokolen", c.lpokolen);
    c.prodzicielska = p.intOption("prodzicielska", c.prodzicielska);
    if (p.isSet("pmx1")) c.pmx1 = p.intOption("pmx1", 0);
    c.pmutacji = p.intOption("pmutacji", c.pmutacji);
    const std::string file = p.positional()[4];
    const Instance jobs = readInstanceFile(file);
    if (const std::string why = optimumProblem(jobs); !why.empty()) throw Error(shownText(file) + ": " + why);
    if (const std::string why = configurationProblem(c, jobs.n); !why.empty())
        throw Error("konfiguracja " + shownText(c.id) + " (" + c.describe() + "): " + why);
    stopOnSignals();
    const Optimum o = cachedOptimum(jobs);
    // irace's seeds may exceed 32 bits; the run's random state is the seed
    // modulo 2^32, which is what `seed S` of learnsched-cli sets.
    const RunOutcome r = solverRun(jobs, c, static_cast<std::uint32_t>(seed), stopToken);
    std::printf("%s\n", exactText(rpd(r.gaCmax, o.cmax)).c_str());
    return 0;
}

}  // namespace

// `plot` is drawn by a program of its own beside this one, so that no
// other command loads the drawing's libraries: the same arguments, no shell.
[[noreturn]] void handOverToPlot(char** argv)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(argv[0]);
    dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    if (dir.empty()) dir = ".";
    for (const std::string& candidate : {dir + "/learnsched-lab-plot", dir + "/../libexec/learnsched/learnsched-lab-plot"}) {
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        ::execv(candidate.c_str(), argv);
        std::cerr << "learnsched-lab: nie można uruchomić " << shownText(candidate) << ": " << std::strerror(errno)
                  << "\n";
        std::exit(1);
    }
    std::cerr << "learnsched-lab: plot: brak programu learnsched-lab-plot obok " << shownText(dir)
              << " (wykresy rysuje osobny program z pakietu)\n";
    std::exit(1);
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int rc = 0;
    if (args.empty()) {
        std::cerr << cli::kUsage;
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "plot") handOverToPlot(argv);
    try {
        if (cmd == "--help" || cmd == "-h") std::cout << cli::kUsage;
        else if (cmd == "--version") std::cout << "learnsched-lab " << kVersion << '\n' << kVersionNotice;
        else if (cmd == "run") rc = cmdRun(args);
        else if (cmd == "check") rc = cmdCheck(args);
        else if (cmd == "merge") rc = cmdMerge(args);
        else if (cmd == "report") rc = cmdReport(args);
        else if (cmd == "export") rc = cmdExport(args);
        else if (cmd == "replay") rc = cmdReplay(args);
        else if (cmd == "compare") rc = cmdCompare(args);
        else if (cmd == "irace-runner") rc = cmdIraceRunner(args);
        else usage("nieznane polecenie " + shownText(cmd));
    } catch (const CommandCancelled&) {
        std::cerr << "learnsched-lab: przerwano\n";
        rc = stopToken.requested() > 0 ? 128 + stopToken.requested() : 1;
    } catch (const std::exception& e) {
        std::cerr << "learnsched-lab: " << e.what() << "\n";
        rc = 1;
    }
    return cli::exitCodeAfterFlush(rc);
}
