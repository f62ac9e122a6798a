// learnsched-lab: experiments of many seeded runs of the first compute
// command against the exact optimum, in parallel and resumable, with a
// results store, statistics, exports, plots and an irace target runner.
#include <QtCore/QCommandLineParser>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

#include "lab/solver_run.h"
#include "app/version.h"
#include "lab/experiment.h"
#include "lab/report.h"
#include "lab/runner.h"
#include "lab/seeds.h"
#include "lab/store.h"
#include "plot.h"

using namespace learnsched;
using namespace learnsched::lab;

namespace {

const char* const kUsage = R"(użycie: learnsched-lab POLECENIE ...

  run EKSPERYMENT.toml --db WYNIKI.sqlite [--jobs K] [--shard I/N] [--quiet]
        wykonuje przebiegi eksperymentu, których baza jeszcze nie ma
  check EKSPERYMENT.toml
        sprawdza plik i wypisuje plan: instancje, konfiguracje, przebiegi
  merge WYJŚCIE.sqlite WEJŚCIE.sqlite...
        łączy bazy części (--shard) jednego eksperymentu
  report WYNIKI.sqlite [--csv PLIK.csv]
        tabela RPD konfiguracji, ranking, test Friedmana, testy Wilcoxona
  export WYNIKI.sqlite [--runs PLIK.csv] [--traces PLIK.csv] [--instances KATALOG]
        przebiegi, przebiegi zbieżności i instancje w plikach
  plot WYNIKI.sqlite --out KATALOG
        wykresy PNG i SVG: RPD, pasmo zbieżności, krzywa długości przebiegu
  compare A.sqlite B.sqlite
        kod 0, gdy obie bazy mają te same wyniki (wszystko oprócz czasów)
  replay WYNIKI.sqlite INSTANCJA KONFIGURACJA POWTÓRZENIE
        kroki learnsched-cli, które powtarzają ten przebieg
  irace-runner CONFIG_ID INSTANCE_ID SEED INSTANCE_FILE [--los N] [--lpokolen N]
               [--prodzicielska N] [--pmx1 N] [--pmutacji N]
        jeden przebieg dla irace; wypisuje RPD najlepszego osobnika AG
  --help | --version
)";

[[noreturn]] void usage(const std::string& why)
{
    std::cerr << "learnsched-lab: " << why << "\n\n" << kUsage;
    std::exit(2);
}

struct Parsed {
    QCommandLineParser parser;
    QStringList positional;
};

// Parses the arguments after the command word.
void parse(Parsed& p, const QStringList& args, const QList<QCommandLineOption>& options, int minPositional,
           int maxPositional)
{
    p.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.parser.addOptions(options);
    if (!p.parser.parse(args)) usage(p.parser.errorText().toStdString());
    // The parser takes the first word for the program's name: here it is
    // the command, kept as positional 0.
    p.positional = p.parser.positionalArguments();
    p.positional.prepend(args.value(0));
    if (p.positional.size() < minPositional || (maxPositional >= 0 && p.positional.size() > maxPositional))
        usage("zła liczba argumentów polecenia " + args.value(0).toStdString());
}

std::int32_t intOption(const Parsed& p, const QString& name, std::int32_t fallback)
{
    if (!p.parser.isSet(name)) return fallback;
    bool ok = false;
    const QString v = p.parser.value(name);
    const int x = v.toInt(&ok);
    if (!ok) usage("--" + name.toStdString() + " " + v.toStdString() + ": oczekiwano liczby całkowitej");
    return x;
}

extern "C" void stopOnSignal(int signalNumber)
{
    requestStop(signalNumber);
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

int cmdRun(const QStringList& args)
{
    Parsed p;
    parse(p,
          args,
          {{"db", "baza wyników", "PLIK"}, {"jobs", "liczba wątków", "K"}, {"shard", "część I/N", "I/N"},
           {"quiet", "bez postępu"}},
          2, 2);
    if (!p.parser.isSet("db")) usage("run: brak --db WYNIKI.sqlite");
    const std::string path = p.positional[1].toStdString();
    const Experiment ex = loadExperiment(path);
    RunnerOptions opt;
    opt.jobs = intOption(p, "jobs", 0);
    if (opt.jobs < 0) usage("--jobs: oczekiwano liczby dodatniej");
    if (p.parser.isSet("shard")) opt.shard = parseShard(p.parser.value("shard").toStdString());
    opt.progress = !p.parser.isSet("quiet");
    Store store(p.parser.value("db").toStdString());
    stopOnSignals();
    const auto sum = runExperiment(ex, path, store, solverRun, solverOptimum, opt);
    if (sum.stopped) {
        const int signalNumber = stopRequested();
        std::fprintf(stderr, "przerwano (sygnał %d): %lld przebiegów wykonanych i zapisanych, %lld już w bazie, "
                             "%lld w tej części; to samo polecenie wykona resztę\n",
                     signalNumber, static_cast<long long>(sum.completed), static_cast<long long>(sum.skipped),
                     static_cast<long long>(sum.inShard));
        return signalNumber > 0 ? 128 + signalNumber : 1;
    }
    std::fprintf(stderr, "gotowe: %lld przebiegów wykonanych, %lld już w bazie, %lld w tej części, %.1f s\n",
                 static_cast<long long>(sum.completed), static_cast<long long>(sum.skipped),
                 static_cast<long long>(sum.inShard), sum.seconds);
    return 0;
}

int cmdCheck(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 2, 2);
    const Experiment ex = loadExperiment(p.positional[1].toStdString());
    std::cout << "eksperyment: " << ex.name << " (ziarno " << ex.masterSeed << ", " << ex.replications
              << " powtórzeń)\n";
    std::cout << "instancje: " << ex.instances.size() << "\n";
    for (const auto& i : ex.instances) std::cout << "  " << i.id << "  n=" << i.jobs.n << "  " << i.source << "\n";
    std::cout << "konfiguracje: " << ex.configurations.size() << "\n";
    for (const auto& c : ex.configurations) std::cout << "  " << c.id << "  " << c.describe() << "\n";
    std::cout << "przebiegi: " << ex.runCount() << "\n";
    return 0;
}

int cmdMerge(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 3, -1);
    Store out(p.positional[1].toStdString());
    std::int64_t added = 0;
    for (int i = 2; i < p.positional.size(); ++i) {
        const std::string in = p.positional[i].toStdString();
        const auto n = out.mergeFrom(in);
        std::fprintf(stderr, "%s: %lld nowych przebiegów\n", in.c_str(), static_cast<long long>(n));
        added += n;
    }
    std::fprintf(stderr, "razem dodano %lld przebiegów do %s\n", static_cast<long long>(added),
                 p.positional[1].toStdString().c_str());
    return 0;
}

// Opens an existing store only: a mistyped name must not create an empty one.
std::string existingStore(const QString& path)
{
    const std::string s = path.toStdString();
    if (!std::filesystem::is_regular_file(s)) throw Error(s + ": nie ma takiego pliku bazy wyników");
    return s;
}

int cmdReport(const QStringList& args)
{
    Parsed p;
    parse(p, args, {{"csv", "tabela konfiguracji w CSV", "PLIK"}}, 2, 2);
    Store store(existingStore(p.positional[1]));
    const Report r = buildReport(store);
    std::cout << reportText(r);
    if (p.parser.isSet("csv")) writeReportCsv(r, p.parser.value("csv").toStdString());
    return 0;
}

int cmdExport(const QStringList& args)
{
    Parsed p;
    parse(p, args, {{"runs", "przebiegi CSV", "PLIK"}, {"traces", "zbieżność CSV", "PLIK"},
                    {"instances", "katalog plików instancji", "KATALOG"}},
          2, 2);
    if (!p.parser.isSet("runs") && !p.parser.isSet("traces") && !p.parser.isSet("instances"))
        usage("export: podaj --runs, --traces lub --instances");
    Store store(existingStore(p.positional[1]));
    if (p.parser.isSet("runs")) writeRunsCsv(store, p.parser.value("runs").toStdString());
    if (p.parser.isSet("traces")) writeTracesCsv(store, p.parser.value("traces").toStdString());
    if (p.parser.isSet("instances")) {
        const std::string dir = p.parser.value("instances").toStdString();
        std::filesystem::create_directories(dir);
        for (const auto& i : store.instances()) {
            const std::string file = dir + "/" + i.id + ".txt";
            std::ofstream f(file, std::ios::binary | std::ios::trunc);
            f << "# " << i.id << ": " << i.source << "\n";
            if (i.optimum) f << "# C* = " << exactText(i.optimum->cmax) << " (" << i.optimum->order << ")\n";
            f << instanceText(i.jobs);
            f.close();
            if (!f) throw Error(file + ": błąd zapisu");
        }
    }
    return 0;
}

int cmdPlot(int argc, char** argv, const QStringList& args)
{
    Parsed p;
    parse(p, args, {{"out", "katalog wykresów", "KATALOG"}}, 2, 2);
    if (!p.parser.isSet("out")) usage("plot: brak --out KATALOG");
    Store store(existingStore(p.positional[1]));
    const auto series = plotSeries(store);
    const auto ex = store.experiment();
    // Drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const auto& f : writePlots(series, ex ? ex->name : "", p.parser.value("out").toStdString()))
        std::cout << f << "\n";
    return 0;
}

int cmdCompare(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 3, 3);
    Store a(existingStore(p.positional[1])), b(existingStore(p.positional[2]));
    const std::string diff = storeDifference(a, b);
    if (diff.empty()) {
        std::cout << "te same wyniki (wszystko oprócz czasów)\n";
        return 0;
    }
    std::cout << "różnica: " << diff << "\n";
    return 3;
}

int cmdReplay(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 5, 5);
    Store store(existingStore(p.positional[1]));
    const std::string inst = p.positional[2].toStdString(), cfg = p.positional[3].toStdString();
    bool ok = false;
    const int rep = p.positional[4].toInt(&ok);
    if (!ok) usage("replay: POWTÓRZENIE to liczba całkowita");
    for (const auto& r : store.runs()) {
        if (r.instance != inst || r.config != cfg || r.replicate != rep) continue;
        for (const auto& i : store.instances()) {
            if (i.id != inst) continue;
            Configuration c;
            c.los = r.los;
            c.lpokolen = r.lpokolen;
            c.prodzicielska = r.prodzicielska;
            c.pmx1 = r.pmx1;
            c.pmutacji = r.pmutacji;
            std::cout << "learnsched-lab export " << p.positional[1].toStdString() << " --instances instances\n";
            std::cout << "learnsched-cli " << replaySteps("instances/" + inst + ".txt", i.jobs, c, r.seed) << "\n";
            return 0;
        }
    }
    throw Error("replay: baza nie ma przebiegu " + inst + " " + cfg + " " + std::to_string(rep));
}

// The optimum of an instance file, cached under the digest of its content
// so that parallel runners of irace compute it once and never read half a
// file: the cache entry is written aside and renamed into place.
Optimum cachedOptimum(const JobData& jobs)
{
    const std::string text = instanceText(jobs);
    std::string dir;
    if (const char* c = std::getenv("LEARNSCHED_LAB_CACHE"); c && *c) dir = c;
    else if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) dir = std::string(x) + "/learnsched-lab";
    else if (const char* h = std::getenv("HOME"); h && *h) dir = std::string(h) + "/.cache/learnsched-lab";
    else dir = std::filesystem::temp_directory_path().string() + "/learnsched-lab";
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
    const std::string file = dir + "/optimum-" + name + ".txt";
    {
        std::ifstream f(file);
        std::string stored, line;
        float value = 0;
        std::string order;
        // The entry holds the instance text too, so a digest collision is
        // seen rather than believed.
        if (f && std::getline(f, line) && (std::istringstream(line) >> value) && std::getline(f, order)) {
            std::ostringstream rest;
            rest << f.rdbuf();
            if (rest.str() == text) return {value, order};
        }
    }
    const Optimum o = solverOptimum(jobs);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string tmp = file + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        char v[64];
        std::snprintf(v, sizeof v, "%.9g", static_cast<double>(o.cmax));
        f << v << "\n" << o.order << "\n" << text;
    }
    std::filesystem::rename(tmp, file, ec);
    return o;
}

int cmdIraceRunner(const QStringList& args)
{
    Parsed p;
    parse(p, args,
          {{"los", "", "N"}, {"lpokolen", "", "N"}, {"prodzicielska", "", "N"}, {"pmx1", "", "N"},
           {"pmutacji", "", "N"}},
          5, 5);
    bool ok = false;
    const qulonglong seed = p.positional[3].toULongLong(&ok);
    if (!ok) usage("irace-runner: SEED to liczba całkowita nieujemna, jest " + p.positional[3].toStdString());
    const std::string file = p.positional[4].toStdString();
    const JobData jobs = readInstanceFileAt(file);
    Configuration c;
    c.id = p.positional[1].toStdString();
    c.los = intOption(p, "los", c.los);
    c.lpokolen = intOption(p, "lpokolen", c.lpokolen);
    c.prodzicielska = intOption(p, "prodzicielska", c.prodzicielska);
    c.pmx1 = intOption(p, "pmx1", c.pmx1);
    c.pmutacji = intOption(p, "pmutacji", c.pmutacji);
    if (p.parser.isSet("pmx1") && c.pmx1 < 0) throw Error("--pmx1 " + std::to_string(c.pmx1) + ": pole pmx1 przyjmuje tylko liczby od 0");
    if (const std::string why = fieldRuleViolation(c, jobs.n); !why.empty())
        throw Error("konfiguracja " + c.id + " (" + c.describe() + "): " + why);
    const Optimum o = cachedOptimum(jobs);
    // irace's seeds may exceed 32 bits; the run's random state is the seed
    // modulo 2^32, which is what `seed S` of learnsched-cli sets.
    const RunOutcome r = solverRun(jobs, c, static_cast<std::uint32_t>(seed));
    std::printf("%s\n", exactText(rpd(r.gaCmax, o.cmax)).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "learnsched-lab " << kVersion << '\n' << kVersionNotice;
        return 0;
    }
    const std::string cmd = args[0].toStdString();
    int rc = 0;
    try {
        if (cmd == "run") rc = cmdRun(args);
        else if (cmd == "check") rc = cmdCheck(args);
        else if (cmd == "merge") rc = cmdMerge(args);
        else if (cmd == "report") rc = cmdReport(args);
        else if (cmd == "export") rc = cmdExport(args);
        else if (cmd == "plot") rc = cmdPlot(argc, argv, args);
        else if (cmd == "replay") rc = cmdReplay(args);
        else if (cmd == "compare") rc = cmdCompare(args);
        else if (cmd == "irace-runner") rc = cmdIraceRunner(args);
        else usage("nieznane polecenie " + cmd);
    } catch (const std::exception& e) {
        std::cerr << "learnsched-lab: " << e.what() << "\n";
        rc = 1;
    }
    // What could not be written (a full disk, a closed pipe) is a failure,
    // never an exit code of success.
    errno = 0;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::cerr << "learnsched-lab: nie można zapisać wyjścia" << (error ? std::string(": ") + std::strerror(error) : "")
                  << "\n";
        return rc != 0 ? rc : 1;
    }
    return rc;
}
