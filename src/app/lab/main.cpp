// learnsched-lab: experiments of many seeded runs of the first compute
// command against the exact optimum, in parallel and resumable, with a
// results store, statistics, exports, plots and an irace target runner.
#include <QtCore/QCommandLineParser>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "ui/qt/plots/plots.h"

using namespace learnsched;
using namespace learnsched::lab;

namespace {

const char* const kUsage = R"(użycie: learnsched-lab POLECENIE ...

  run EKSPERYMENT.toml --db WYNIKI.sqlite [--jobs K] [--shard I/N] [--quiet]
      [--max-failures K] [--retry-failed]
        wykonuje przebiegi eksperymentu, których baza jeszcze nie ma;
        --max-failures K kończy po K przebiegach, które nie są ok (nieudane,
        przekroczony czas, błędna odpowiedź), --retry-failed wykonuje je
        ponownie
  check EKSPERYMENT.toml
        sprawdza plik i wypisuje plan: instancje, konfiguracje, przebiegi
  merge WYJŚCIE.sqlite WEJŚCIE.sqlite...
        łączy bazy części (--shard) jednego eksperymentu
  report WYNIKI.sqlite [--format text|markdown|latex] [--per-instance] [--csv PLIK.csv]
        tabela RPD konfiguracji (średnia, mediana, kwartyle, przedział ufności,
        A12), ranking, testy Friedmana, Nemenyiego i Wilcoxona; --per-instance
        dodaje średnie RPD na każdej instancji
  export WYNIKI.sqlite [--runs PLIK.csv] [--traces PLIK.csv] [--instances KATALOG]
        przebiegi, przebiegi zbieżności i instancje w plikach
  plot WYNIKI.sqlite --out KATALOG [--size SZERxWYS] [--font-size PT]
       [--format png,svg,pdf] [--dpi N] [--facet n|none] [--y shared|free]
       [--x generations|evaluations]
        wykresy do publikacji: wykresy pudełkowe i dystrybuanta RPD,
        zbieżność i krzywa długości przebiegu (AG po pokoleniach lub ocenach,
        rozwiązywacze po czasie), diagram różnicy krytycznej; rozmiar w mm
        (domyślnie 88x…: jedna kolumna), czcionka w punktach (8), PNG w --dpi
        (300); --facet n: panel na każde n (domyślnie przy kilku n)
  compare A.sqlite B.sqlite
        kod 0, gdy obie bazy mają te same wyniki (wszystko oprócz czasów)
  replay WYNIKI.sqlite INSTANCJA KONFIGURACJA POWTÓRZENIE
        kroki learnsched-cli (albo polecenie rozwiązywacza), które powtarzają
        ten przebieg
  irace-runner CONFIG_ID INSTANCE_ID SEED INSTANCE_FILE [--los N] [--lpokolen N]
               [--prodzicielska N] [--pmx1 N] [--pmutacji N]
        jeden przebieg dla irace; wypisuje RPD najlepszego osobnika AG
  --help | --version

Polecenia report, export, plot, compare i replay tylko czytają bazę; zapisuje
do niej jedynie run i wyjście merge, jeden proces naraz.

Kod wyjścia: 0 po sukcesie, 1 po błędzie, 2 po błędzie w argumentach,
3 gdy compare znajdzie różnicę, 128 + numer sygnału po przerwaniu run.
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
    // The parser's own words are English; they are kept inside ours.
    if (!p.parser.parse(args)) usage("błąd w argumentach (" + p.parser.errorText().toStdString() + ")");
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
    if (!ok) usage("--" + name.toStdString() + " " + shownText(v.toStdString()) + ": oczekiwano liczby całkowitej");
    return x;
}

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

int cmdRun(const QStringList& args)
{
    Parsed p;
    parse(p,
          args,
          {{"db", "baza wyników", "PLIK"}, {"jobs", "liczba wątków", "K"}, {"shard", "część I/N", "I/N"},
           {"quiet", "bez postępu"}, {"max-failures", "najwięcej przebiegów nie ok", "K"},
           {"retry-failed", "ponownie przebiegi nie ok"}},
          2, 2);
    if (!p.parser.isSet("db")) usage("run: brak --db WYNIKI.sqlite");
    const std::string path = p.positional[1].toStdString();
    RunnerOptions opt;
    opt.jobs = intOption(p, "jobs", 0);
    if (opt.jobs < 0) usage("--jobs: oczekiwano liczby dodatniej");
    if (p.parser.isSet("shard")) {
        try {
            opt.shard = parseShard(p.parser.value("shard").toStdString());
        } catch (const Error& e) {
            usage(e.what());
        }
    }
    opt.progress = !p.parser.isSet("quiet");
    opt.stop = &stopToken;
    opt.maxFailures = intOption(p, "max-failures", 0);
    if (opt.maxFailures < 0 || (p.parser.isSet("max-failures") && opt.maxFailures == 0))
        usage("--max-failures: oczekiwano liczby dodatniej");
    opt.retryFailed = p.parser.isSet("retry-failed");
    const Experiment ex = loadExperiment(path);
    Store store(p.parser.value("db").toStdString(), Store::Mode::Write);
    stopOnSignals();
    const auto sum = runExperiment(ex, path, store, labRun, solverOptimum, opt);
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

int cmdCheck(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 2, 2);
    const Experiment ex = loadExperiment(p.positional[1].toStdString());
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

int cmdMerge(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 3, -1);
    const std::string output = p.positional[1].toStdString();
    std::vector<std::string> inputs;
    for (int i = 2; i < p.positional.size(); ++i) inputs.push_back(p.positional[i].toStdString());
    const auto added = mergeStores(output, inputs);
    long long total = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::fprintf(stderr, "%s: nowe: %s\n", shownText(inputs[i]).c_str(), runs(added[i]).c_str());
        total += added[i];
    }
    std::fprintf(stderr, "razem dodano %s do %s\n", runs(total).c_str(), shownText(output).c_str());
    return 0;
}

int cmdReport(const QStringList& args)
{
    Parsed p;
    parse(p, args,
          {{"csv", "tabela konfiguracji w CSV", "PLIK"}, {"format", "text, markdown albo latex", "FORMAT"},
           {"per-instance", "średnie RPD na instancjach"}},
          2, 2);
    ReportFormat format = ReportFormat::Text;
    if (p.parser.isSet("format")) {
        const QString f = p.parser.value("format");
        if (f == "text") format = ReportFormat::Text;
        else if (f == "markdown") format = ReportFormat::Markdown;
        else if (f == "latex") format = ReportFormat::Latex;
        else usage("--format " + shownText(f.toStdString()) + ": oczekiwano text, markdown albo latex");
    }
    const Store store(p.positional[1].toStdString(), Store::Mode::Read);
    const Report r = buildReport(store);
    if (p.parser.isSet("csv")) writeReportCsv(r, p.parser.value("csv").toStdString());
    std::cout << reportText(r, format, p.parser.isSet("per-instance"));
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
    const Store store(p.positional[1].toStdString(), Store::Mode::Read);
    if (p.parser.isSet("runs")) writeRunsCsv(store, p.parser.value("runs").toStdString());
    if (p.parser.isSet("traces")) writeTracesCsv(store, p.parser.value("traces").toStdString());
    if (p.parser.isSet("instances")) exportInstances(store, p.parser.value("instances").toStdString());
    return 0;
}

int cmdPlot(int argc, char** argv, const QStringList& args)
{
    Parsed p;
    parse(p, args,
          {{"out", "katalog wykresów", "KATALOG"}, {"size", "rozmiar w mm", "SZERxWYS"},
           {"font-size", "czcionka w punktach", "PT"}, {"format", "formaty", "LISTA"}, {"dpi", "rozdzielczość PNG", "N"},
           {"facet", "panele", "n|none"}, {"y", "oś y paneli", "shared|free"}, {"x", "oś x zbieżności", "generations|evaluations"}},
          2, 2);
    if (!p.parser.isSet("out")) usage("plot: brak --out KATALOG");
    plots::PlotOptions opt;
    // A decimal number (a point as separator) within [lo, hi].
    auto number = [](const QString& text, double lo, double hi, double& out) {
        bool ok = false;
        out = text.trimmed().toDouble(&ok);
        return ok && out >= lo && out <= hi;
    };
    if (p.parser.isSet("size")) {
        const QString v = p.parser.value("size");
        const QStringList wh = v.split(QLatin1Char('x'));
        if (wh.size() != 2 || !number(wh[0], 20, 1000, opt.widthMm) || !number(wh[1], 20, 1000, opt.heightMm))
            usage("--size " + shownText(v.toStdString()) +
                  ": oczekiwano SZERxWYS w milimetrach, od 20 do 1000 każdy (np. 88x66)");
    }
    if (p.parser.isSet("font-size")) {
        const QString v = p.parser.value("font-size");
        if (!number(v, 4, 36, opt.fontPt))
            usage("--font-size " + shownText(v.toStdString()) + ": oczekiwano liczby punktów od 4 do 36");
    }
    std::vector<plots::Format> formats{plots::Format::Png, plots::Format::Svg, plots::Format::Pdf};
    if (p.parser.isSet("format")) {
        formats.clear();
        const QString v = p.parser.value("format");
        for (const QString& f : v.split(QLatin1Char(','))) {
            const auto format = f == "png" ? std::optional(plots::Format::Png)
                                : f == "svg" ? std::optional(plots::Format::Svg)
                                : f == "pdf" ? std::optional(plots::Format::Pdf)
                                             : std::nullopt;
            if (!format)
                usage("--format " + shownText(v.toStdString()) + ": oczekiwano listy z png, svg i pdf (np. png,pdf)");
            if (std::find(formats.begin(), formats.end(), *format) == formats.end()) formats.push_back(*format);
        }
    }
    const int dpi = intOption(p, "dpi", 300);
    if (dpi < 50 || dpi > 2400) usage("--dpi: oczekiwano liczby od 50 do 2400");
    if (p.parser.isSet("facet")) {
        const QString v = p.parser.value("facet");
        if (v == "n") opt.facet = plots::Facet::ByN;
        else if (v == "none") opt.facet = plots::Facet::None;
        else usage("--facet " + shownText(v.toStdString()) + ": oczekiwano n albo none");
    }
    if (p.parser.isSet("y")) {
        const QString v = p.parser.value("y");
        if (v == "shared") opt.y = plots::YAxes::Shared;
        else if (v == "free") opt.y = plots::YAxes::Free;
        else usage("--y " + shownText(v.toStdString()) + ": oczekiwano shared albo free");
    }
    if (p.parser.isSet("x")) {
        const QString v = p.parser.value("x");
        if (v == "generations") opt.x = ProgressAxis::Generations;
        else if (v == "evaluations") opt.x = ProgressAxis::Evaluations;
        else usage("--x " + shownText(v.toStdString()) + ": oczekiwano generations albo evaluations");
    }
    const std::string dir = p.parser.value("out").toStdString();
    const Store store(p.positional[1].toStdString(), Store::Mode::Read);
    const PlotData data = plotData(store);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error(shownText(dir) + ": nie można utworzyć katalogu: " + ec.message());
    // Drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const auto& figure : plots::allFigures(data, opt))
        for (const auto& f : plots::writeFigure(figure, dir + "/" + figure.name, formats, dpi)) std::cout << f << "\n";
    return 0;
}

int cmdCompare(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 3, 3);
    const Store a(p.positional[1].toStdString(), Store::Mode::Read);
    const Store b(p.positional[2].toStdString(), Store::Mode::Read);
    const std::string diff = storeDifference(a, b);
    if (diff.empty()) {
        std::cout << "te same wyniki (wszystko oprócz czasów)\n";
        return 0;
    }
    std::cout << "różnica: " << shownText(diff, 1000) << "\n";
    return 3;
}

int cmdReplay(const QStringList& args)
{
    Parsed p;
    parse(p, args, {}, 5, 5);
    const std::string storePath = p.positional[1].toStdString();
    const std::string inst = p.positional[2].toStdString(), cfg = p.positional[3].toStdString();
    bool ok = false;
    const int rep = p.positional[4].toInt(&ok);
    if (!ok || rep < 0) usage("replay: POWTÓRZENIE to liczba całkowita nieujemna");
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

int cmdIraceRunner(const QStringList& args)
{
    Parsed p;
    parse(p, args,
          {{"los", "", "N"}, {"lpokolen", "", "N"}, {"prodzicielska", "", "N"}, {"pmx1", "", "N"},
           {"pmutacji", "", "N"}},
          5, 5);
    bool ok = false;
    const qulonglong seed = p.positional[3].toULongLong(&ok);
    if (!ok)
        usage("irace-runner: SEED to liczba całkowita nieujemna, jest " + shownText(p.positional[3].toStdString()));
    // Every argument is read before any file, so that a usage error is one
    // whatever the files hold.
    Configuration c;
    c.id = p.positional[1].toStdString();
    c.los = intOption(p, "los", c.los);
    c.lpokolen = intOption(p, "lpokolen", c.lpokolen);
    c.prodzicielska = intOption(p, "prodzicielska", c.prodzicielska);
    if (p.parser.isSet("pmx1")) c.pmx1 = intOption(p, "pmx1", 0);
    c.pmutacji = intOption(p, "pmutacji", c.pmutacji);
    const std::string file = p.positional[4].toStdString();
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

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    int rc = 0;
    if (args.isEmpty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string cmd = args[0].toStdString();
    try {
        if (cmd == "--help" || cmd == "-h") std::cout << kUsage;
        else if (cmd == "--version") std::cout << "learnsched-lab " << kVersion << '\n' << kVersionNotice;
        else if (cmd == "run") rc = cmdRun(args);
        else if (cmd == "check") rc = cmdCheck(args);
        else if (cmd == "merge") rc = cmdMerge(args);
        else if (cmd == "report") rc = cmdReport(args);
        else if (cmd == "export") rc = cmdExport(args);
        else if (cmd == "plot") rc = cmdPlot(argc, argv, args);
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
