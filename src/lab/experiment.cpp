/*
 * Turns a TOML description of an experiment into checked instances and configurations, and numbers
 * and seeds the runs they span. Parsing goes one way: key depth scan, TOML reader, instances, the
 * genetic algorithm's configurations, then external solvers. Instances come first because the
 * parameter rules are tested against the smallest n, and solvers last because their names and
 * count are checked against the configurations already there. Nearly every refusal is an Error
 * that names the source and a line. The finished Experiment maps a run index to instance,
 * configuration and replicate, from which the seed text is built.
 */
#include "lab/experiment.h"

#include <glob.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

// Must stand before the toml++ include: with exceptions on, toml::parse returns a plain table and
// throws parse_error, which parseExperiment catches.
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

#include "lab/external_solver.h"
#include "lab/seeds.h"
#include "lab/text.h"
#include "model/field_rules.h"
#include "model/files.h"
#include "model/float_errors.h"
#include "model/generator_ranges.h"
#include "model/instance_file.h"
#include "model/random_source.h"
#include "solvers/cost_table.h"
#include "solvers/genetic.h"

namespace learnsched::lab {

namespace {

[[noreturn]] void fail(const std::string& source, std::int64_t line, const std::string& what)
{
    throw Error(source + ":" + std::to_string(line) + ": " + what);
}

std::int64_t lineOf(const toml::node& n) { return static_cast<std::int64_t>(n.source().begin.line); }

const char* const kParameterNames[] = {"los", "lpokolen", "prodzicielska", "pmx1", "pmx2", "pmutacji"};

bool isParameter(std::string_view k)
{
    return std::find(std::begin(kParameterNames), std::end(kParameterNames), k) != std::end(kParameterNames);
}

class Reader {
public:
    Reader(std::string source, std::string baseDir) : source_(std::move(source)), base_(std::move(baseDir)) {}

    [[noreturn]] void failAt(const toml::node& n, const std::string& what) const { fail(source_, lineOf(n), what); }

    // Both bounds are allowed values. A TOML float such as 5.0 is refused, not rounded. The test
    // is done in 64 bits, so callers may narrow the result to whatever type their bounds fit.
    std::int64_t integer(const toml::node& n, std::string_view key, std::int64_t lo, std::int64_t hi) const
    {
        const auto* v = n.as_integer();
        if (!v) failAt(n, "klucz " + std::string(key) + ": oczekiwano liczby całkowitej");
        const std::int64_t x = v->get();
        if (x < lo || x > hi)
            failAt(n, "klucz " + std::string(key) + " = " + std::to_string(x) + ": dozwolone " + std::to_string(lo) +
                          ".." + std::to_string(hi));
        return x;
    }

    void onlyKeys(const toml::table& t, std::initializer_list<std::string_view> allowed, const char* where) const
    {
        for (auto&& [k, v] : t) {
            // Reports the line of the key itself, since the value may begin elsewhere.
            if (std::find(allowed.begin(), allowed.end(), k.str()) == allowed.end())
                fail(source_, static_cast<std::int64_t>(k.source().begin.line),
                     "nieznany klucz " + shownText(k.str(), 60) + " w " + where);
        }
    }

    const std::string& source() const { return source_; }
    const std::string& base() const { return base_; }

private:
    std::string source_, base_;
};

// to_chars without a precision writes the shortest text that reads back as the same float and
// ignores the locale. The fingerprint relies on this: different values give different texts on
// every machine.
std::string floatText(float x)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

// The TOML reader follows a dotted key one part at a time, as deep as it is
// long, while it limits the nesting of arrays and tables only: a key of tens
// of thousands of parts exhausts its stack. This scan finds the keys (at the
// start of a line, in a table header, after '{' or ',' of an inline table),
// skipping strings and comments, and counts their parts before the reader
// sees them.
constexpr int kMaxKeyParts = 256;

// Walks the text once, switching between expecting a key and passing over a value. In p = [{a.b =
// 1}, {c = 2}] it reads p, opens the array and the table, counts two parts for a.b, drops the
// table at its brace, sees the comma inside an array and so expects no key, and then reads c in
// the next table. It judges no syntax; text that is not TOML is left for the reader to refuse.
void checkKeyDepth(std::string_view t, const std::string& source)
{
    std::int64_t line = 1;
    std::vector<char> open;  // '[' of an array value, '{' of an inline table
    bool expectKey = true;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    };
    // Three equal quotes open a multi-line string, which only three can close. In double quotes a
    // backslash takes the next character with it, so an escaped quote does not end the string;
    // single-quoted TOML strings have no escapes.
    auto skipString = [&] {
        const char q = t[i];
        const bool multi = t.substr(i, 3) == std::string(3, q);
        i += multi ? 3 : 1;
        while (i < t.size()) {
            if (t[i] == '\n') ++line;
            if (q == '"' && t[i] == '\\') {
                i += 2;
                continue;
            }
            if (t[i] == q && (!multi || t.substr(i, 3) == std::string(3, q))) {
                i += multi ? 3 : 1;
                return;
            }
            if (!multi && t[i] == '\n') return;
            ++i;
        }
    };
    auto skipComment = [&] {
        while (i < t.size() && t[i] != '\n') ++i;
    };
    // Counts the parts of one key, with blanks allowed around the dots: a . "b.c" has two, since a
    // quoted part is skipped as a string. Stops without an error at the first character that
    // cannot begin a part.
    auto readKey = [&] {
        int parts = 0;
        while (i < t.size()) {
            skipBlanks();
            if (i >= t.size()) break;
            if (t[i] == '"' || t[i] == '\'') {
                skipString();
            } else {
                const std::size_t start = i;
                while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_' || t[i] == '-')) ++i;
                if (i == start) break;
            }
            if (++parts > kMaxKeyParts)
                fail(source, line, "klucz z więcej niż " + std::to_string(kMaxKeyParts) + " częściami (a.b.c…)");
            skipBlanks();
            if (i < t.size() && t[i] == '.') {
                ++i;
                continue;
            }
            break;
        }
    };
    while (i < t.size()) {
        if (expectKey) {
            skipBlanks();
            if (i >= t.size()) break;
            if (t[i] == '\n' || t[i] == '\r') {
                if (t[i] == '\n') ++line;
                ++i;
                continue;
            }
            if (t[i] == '#') {
                skipComment();
                continue;
            }
            // A bracket means a table header only outside any value. The rest of the line is
            // skipped and a key is still expected on the next one.
            if (open.empty() && t[i] == '[') {
                while (i < t.size() && t[i] == '[') ++i;
                readKey();
                skipComment();
                continue;
            }
            // Reached for an empty table or after a trailing comma. What follows depends on the
            // container around it: inside an array the next item is a value, not a key.
            if (!open.empty() && t[i] == '}') {
                open.pop_back();
                ++i;
                expectKey = open.empty() || open.back() == '{';
                continue;
            }
            // readKey may consume nothing on malformed text. Clearing expectKey passes that
            // character to the value part below, where every branch that stays in the loop moves
            // forward, so the scan always ends.
            readKey();
            expectKey = false;
            continue;
        }
        const char c = t[i];
        if (c == '"' || c == '\'') {
            skipString();
        } else if (c == '#') {
            skipComment();
        } else if (c == '\n') {
            ++line;
            ++i;
            // A line break ends the value only when no bracket is open; an array spread over
            // several lines goes on.
            if (open.empty()) expectKey = true;
        } else if (c == '[' || c == '{') {
            if (open.size() > 1000) return;  // the reader's own nesting limit refuses this
            open.push_back(c);
            ++i;
            if (c == '{') expectKey = true;
        } else if (c == ']' || c == '}') {
            if (!open.empty()) open.pop_back();
            ++i;
        } else if (c == ',') {
            ++i;
            // A comma is followed by a key in an inline table but by another value in an array.
            if (!open.empty() && open.back() == '{') expectKey = true;
        } else {
            ++i;
        }
    }
}

// The external solvers' configurations: every combination of a solver's
// parameter lists is one, named SOLVER or SOLVER:c1, SOLVER:c2, ... in the
// file's order (the last key varying fastest), after the genetic
// algorithm's.
void readSolvers(const Reader& rd, const toml::array& solvers, Experiment& ex)
{
    std::set<std::string> names;
    std::set<std::string> ids;
    // Starts from the genetic algorithm's names, so a solver called c1 without parameters is
    // refused when the grid already made a c1.
    for (const auto& c : ex.configurations) ids.insert(c.id);
    for (const auto& node : solvers) {
        const auto* t = node.as_table();
        if (!t) rd.failAt(node, "[[solvers]]: oczekiwano tabeli");
        rd.onlyKeys(*t, {"name", "command", "time_limit", "parameters"}, "[[solvers]]");
        const auto* nameNode = t->get("name");
        if (!nameNode || !nameNode->as_string()) rd.failAt(*t, "[[solvers]]: brak klucza name (tekst)");
        const std::string name = nameNode->as_string()->get();
        Configuration base;
        base.solver = name;
        // Placeholders that pass the command and time limit tests, so that configurationProblem
        // can object only to the name here and the message points at the right line. Both are
        // replaced by the file's values further down.
        base.command = {"x"};
        base.timeLimit = 1;
        if (name == kBuiltInSolver)
            rd.failAt(*nameNode, "nazwa " + name + " jest zarezerwowana dla wbudowanego algorytmu genetycznego");
        if (const std::string why = configurationProblem(base, kMaxJobs); !why.empty()) rd.failAt(*nameNode, why);
        if (!names.insert(name).second) rd.failAt(*nameNode, "rozwiązywacz " + name + " powtórzony");

        const auto* command = t->get("command");
        if (!command) rd.failAt(*t, "[[solvers]] " + name + ": brak klucza command (lista słów polecenia)");
        const auto* words = command->as_array();
        if (!words || words->empty())
            rd.failAt(*command, "[[solvers]] " + name +
                                    ": command to niepusta lista słów, np. [\"python3\", \"tabu.py\"] (nigdy wiersz powłoki)");
        base.command.clear();
        for (const auto& w : *words) {
            if (!w.as_string()) rd.failAt(w, "[[solvers]] " + name + ": command: oczekiwano tekstu");
            base.command.push_back(w.as_string()->get());
        }
        if (base.command[0].empty()) rd.failAt(*command, "[[solvers]] " + name + ": command: puste pierwsze słowo");
        try {
            // The search is given the description's directory as well as the first word; its
            // failure is reported again with the line of the command.
            base.executable = findSolverProgram(base.command[0], rd.base());
        } catch (const Error& e) {
            rd.failAt(*command, "[[solvers]] " + name + ": " + e.what());
        }

        const auto* limit = t->get("time_limit");
        if (!limit) rd.failAt(*t, "[[solvers]] " + name + ": brak klucza time_limit (sekundy na przebieg)");
        const auto seconds = limit->value<double>();
        // value<double>() also takes a TOML integer. The negated comparison refuses NaN together
        // with zero and negative numbers.
        if (!seconds || !(*seconds > 0) || *seconds > 1e6)
            rd.failAt(*limit, "[[solvers]] " + name + ": time_limit: oczekiwano liczby sekund większej od 0");
        base.timeLimit = *seconds;

        // Every combination of the parameter lists, in the file's order.
        std::vector<std::pair<std::string, std::vector<std::string>>> axes;
        // Where each key stands (line, column): an inline table holds
        // several on one line, and the table itself is ordered by name.
        std::vector<std::pair<std::int64_t, std::int64_t>> axisPlaces;
        if (const auto* params = t->get("parameters")) {
            const auto* table = params->as_table();
            if (!table) rd.failAt(*params, "[solvers.parameters]: oczekiwano tabeli");
            for (auto&& [k, v] : *table) {
                const std::string key(k.str());
                const std::int64_t line = static_cast<std::int64_t>(k.source().begin.line);
                if (key == "instance" || key == "seed" || key == "time-limit")
                    fail(rd.source(), line, "parametr " + key + " jest zarezerwowany (--" + key + " podaje laboratorium)");
                Configuration probe = base;
                probe.parameters = {{key, "0"}};
                if (const std::string why = configurationProblem(probe, kMaxJobs); !why.empty()) fail(rd.source(), line, why);
                const auto* list = v.as_array();
                if (!list || list->empty())
                    rd.failAt(v, "parametr " + key + ": oczekiwano niepustej listy wartości");
                std::vector<std::string> values;
                for (const auto& x : *list) {
                    // Integers, floats and strings may be mixed in one list; all of them are kept
                    // as text from here on.
                    if (const auto* i = x.as_integer()) values.push_back(std::to_string(i->get()));
                    else if (const auto* f = x.as_floating_point()) values.push_back(exactText(f->get()));
                    else if (const auto* s = x.as_string()) values.push_back(s->get());
                    else rd.failAt(x, "parametr " + key + ": oczekiwano liczby albo tekstu");
                    probe.parameters = {{key, values.back()}};
                    if (const std::string why = configurationProblem(probe, kMaxJobs); !why.empty()) rd.failAt(x, why);
                }
                axes.emplace_back(key, std::move(values));
                axisPlaces.emplace_back(line, static_cast<std::int64_t>(k.source().begin.column));
            }
        }
        // The axes stay where they are and only this list of indices is sorted by place, so axes
        // and axisPlaces keep matching each other.
        std::vector<std::size_t> order(axes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return axisPlaces[x] < axisPlaces[y]; });
        // Tested after every multiplication, so the product cannot overflow however many keys
        // there are. Configurations already in the experiment count towards the limit. With no
        // parameters the product stays 1 and the solver gets a single configuration.
        std::int64_t combinations = 1;
        for (const auto& [key, values] : axes) {
            combinations *= static_cast<std::int64_t>(values.size());
            if (combinations + static_cast<std::int64_t>(ex.configurations.size()) > kMaxConfigurations)
                rd.failAt(*t, "[[solvers]] " + name + ": parametry dają więcej niż " +
                                  std::to_string(kMaxConfigurations) + " konfiguracji");
        }
        std::vector<std::size_t> idx(axes.size(), 0);
        for (std::int64_t k = 0; k < combinations; ++k) {
            Configuration c = base;
            for (std::size_t a : order) c.parameters.emplace_back(axes[a].first, axes[a].second[idx[a]]);
            // The bare solver name is used only when there are no parameters at all; a single
            // combination of given parameters is still NAME:c1.
            c.id = combinations == 1 && axes.empty() ? name : name + ":c" + std::to_string(k + 1);
            if (!ids.insert(c.id).second) rd.failAt(*t, "konfiguracja " + c.id + ": nazwa powtórzona");
            ex.configurations.push_back(std::move(c));
            // Counts up like an odometer from the last key in file order. Lists of 2 and 3 values
            // give the index pairs 00, 01, 02, 10, 11, 12, named c1 to c6.
            for (std::size_t q = order.size(); q-- > 0;) {
                if (++idx[order[q]] < axes[order[q]].second.size()) break;
                idx[order[q]] = 0;
            }
        }
    }
}

// Parameter values of one configuration as read, with the line of each.
struct ParameterValues {
    // The values were read within the 32-bit range, so the casts in makeConfiguration lose
    // nothing. The line is kept for messages and for ordering the grid.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> values;  // name -> (value, line)
};

// A key that is absent leaves the default of Configuration in place. Only the first cut point is
// stored: pmx2 = 7 alone gives pmx1 = 5. When both are given pmx1 wins, so the caller has to check
// that they agree. With neither, pmx1 stays unset and pmxStartFor supplies the point for each n.
Configuration makeConfiguration(const ParameterValues& p, std::string id)
{
    Configuration c;
    c.id = std::move(id);
    auto get = [&](const char* k, std::int32_t& into) {
        auto it = p.values.find(k);
        if (it != p.values.end()) into = static_cast<std::int32_t>(it->second.first);
    };
    get("los", c.los);
    get("lpokolen", c.lpokolen);
    get("prodzicielska", c.prodzicielska);
    get("pmutacji", c.pmutacji);
    if (auto pmx1 = p.values.find("pmx1"); pmx1 != p.values.end()) c.pmx1 = static_cast<std::int32_t>(pmx1->second.first);
    auto pmx2 = p.values.find("pmx2");
    if (pmx2 != p.values.end() && !p.values.count("pmx1")) c.pmx1 = static_cast<std::int32_t>(pmx2->second.first) - 2;
    return c;
}

}  // namespace

// Puts the configuration into the form the window's field rules take, with the second cut point
// always two after the first. The result is empty when no rule is broken.
std::string fieldRuleViolation(const Configuration& c, std::int32_t n)
{
    RunParameters p;
    p.populationSize = c.los;
    p.generationCount = c.lpokolen;
    p.parentPoolSize = c.prodzicielska;
    p.pmxStart = c.pmxStartFor(n);
    p.pmxEnd = p.pmxStart + 2;
    p.mutationThreshold = c.pmutacji;
    // The qualified name selects the outer namespace's function, which takes RunParameters, and
    // not this one.
    return learnsched::fieldRuleViolation(p, n);
}

namespace {

// Compares against ASCII ranges, so the locale has no say and a letter such as ó is refused. The
// limit of 100 is in bytes.
bool isSolverWord(std::string_view w)
{
    if (w.empty() || w.size() > 100) return false;
    for (const char c : w)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

}  // namespace

// Returns an empty text for a usable configuration, otherwise the reason. An external solver is
// judged by its name, command, time limit and parameters, and smallestN plays no part; the
// built-in algorithm is judged by the field rules and then by the run limits.
std::string configurationProblem(const Configuration& c, std::int32_t smallestN)
{
    if (!c.builtIn()) {
        if (!isSolverWord(c.solver))
            return "nazwa rozwiązywacza \u201e" + shownText(c.solver, 60) +
                   "\u201d: dozwolone litery, cyfry, - i _ (do 100 znaków)";
        if (c.command.empty() || c.command[0].empty()) return "command: puste polecenie";
        for (const auto& w : c.command)
            if (w.find('\0') != std::string::npos) return "command: znak NUL w poleceniu";
        // The first comparison is false for NaN, so its negation refuses that too.
        if (!(c.timeLimit > 0) || !std::isfinite(c.timeLimit) || c.timeLimit > 1e6)
            return "time_limit: oczekiwano liczby sekund większej od 0 (najwyżej 1000000)";
        for (const auto& [name, value] : c.parameters) {
            if (!isSolverWord(name))
                return "parametr \u201e" + shownText(name, 60) + "\u201d: dozwolone litery, cyfry, - i _";
            // Program arguments are NUL-terminated, so a NUL inside a value could not reach the
            // solver whole.
            if (value.find('\0') != std::string::npos || value.find('\n') != std::string::npos)
                return "parametr " + name + ": wartość ze znakiem NUL albo końcem wiersza";
        }
        return {};
    }
    if (c.pmx1 && *c.pmx1 < 0) return "pmx1 = " + std::to_string(*c.pmx1) + ": pole pmx1 przyjmuje tylko liczby od 0";
    if (std::string why = fieldRuleViolation(c, smallestN); !why.empty()) return why;
    // Only the sizes are filled in, for checkRunLimits to judge. It reports by throwing, which is
    // turned into a returned text like the other reasons.
    ProblemState s;
    s.n = smallestN;
    s.populationSize = c.los;
    s.parentPoolSize = c.prodzicielska;
    s.generationCount = c.lpokolen;
    try {
        checkRunLimits(s);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// Up to kLargestFullSearch jobs every instance is accepted unseen. Above that it passes only if
// fastPathObstacle finds nothing, because the optimum would otherwise need all n! orders. No
// configuration is known at this point, so default parameters fill the state.
std::string optimumProblem(const Instance& jobs)
{
    if (jobs.n <= kLargestFullSearch) return {};
    const ProblemState s = stateOf(jobs, RunParameters{});
    const std::string why = fastPathObstacle(s);
    if (why.empty()) return {};
    return "dokładne optimum wymagałoby przejrzenia wszystkich " + std::to_string(jobs.n) +
           "! kolejności (" + why + "); przy n > " + std::to_string(kLargestFullSearch) +
           " trwałoby to godziny albo dni";
}

// Works byte by byte, so a two-byte UTF-8 letter becomes two underscores: próba 1 gives pr__ba_1.
// The name is cut at 100 bytes, a leading dot is replaced and an empty name becomes one
// underscore. Different names can end up equal; parseExperiment refuses such a pair as a repeated
// instance.
std::string plainNameOf(std::string_view name)
{
    std::string id;
    for (const char c : name.substr(0, 100)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        id += plain ? c : '_';
    }
    if (!id.empty() && id[0] == '.') id[0] = '_';
    return id.empty() ? std::string("_") : id;
}

// The replicate varies fastest, then the configuration, then the instance. With 3 replications and
// 2 configurations, index 10 is replicate 1, leaving 3, which is configuration 1 of instance 1.
// Both counts must be above zero, as they are divisors.
RunKey Experiment::keyOf(std::int64_t index) const
{
    RunKey k;
    k.replicate = static_cast<std::int32_t>(index % replications);
    index /= replications;
    const auto C = static_cast<std::int64_t>(configurations.size());
    k.config = static_cast<std::int32_t>(index % C);
    k.instance = static_cast<std::int32_t>(index / C);
    return k;
}

// The text the run's seed is derived from. It holds the instance's id and the configuration's
// description, not their positions, so adding an instance or a configuration leaves the seeds of
// the other runs as they were. Any change to its format changes the seeds.
std::string Experiment::runKeyText(const RunKey& k) const
{
    return instances[k.instance].id + "|" + configurations[k.config].describe() + "|" + std::to_string(k.replicate);
}

std::uint32_t Experiment::seedOf(const RunKey& k) const { return runSeed(masterSeed, runKeyText(k)); }

std::int32_t Experiment::smallestN() const
{
    // With no instances the answer is kMaxJobs. Every configuration meets every instance, so the
    // rules are tested against the smallest.
    std::int32_t n = kMaxJobs;
    for (const auto& i : instances) n = std::min(n, i.jobs.n);
    return n;
}

// Hashes a canonical text of what determines the runs: seed, replications, job data, and
// configurations with their ids, in order. The experiment's name, the file text, instance sources
// and skipped combinations are left out, so editing a comment in the file keeps the fingerprint.
// An external solver adds its command and time limit.
std::string Experiment::fingerprint() const
{
    std::string canon = "seed=" + std::to_string(masterSeed) + ";replications=" + std::to_string(replications) + ";";
    for (const auto& i : instances) {
        canon += "instance " + i.id + " n=" + std::to_string(i.jobs.n);
        for (int j = 0; j < i.jobs.n; ++j)
            canon += " " + floatText(i.jobs.a[j]) + "," + floatText(i.jobs.b[j]) + "," + std::to_string(i.jobs.e[j]) +
                     "," + floatText(i.jobs.L[j]);
        canon += ";";
    }
    for (const auto& c : configurations) {
        canon += "config " + c.id + " " + c.describe();
        if (!c.builtIn()) canon += " command=" + shellJoin(c.command) + " time_limit=" + exactText(c.timeLimit);
        canon += ";";
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(fnv1a64(canon)));
    // The second hash takes the first one's hexadecimal text from the same buffer. That is sound
    // because the arguments are evaluated, and the text copied into a string, before snprintf
    // overwrites it. The 17 bytes hold 16 digits and the terminator.
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(splitMix64(fnv1a64(canon) ^ fnv1a64(std::string(buf)))));
    return std::string(buf) + "-" + std::to_string(canon.size());
}

Ranges presetRanges(int preset)
{
    const GeneratorRanges r = rangesOfPreset(preset);
    return {r.aMax, r.bMax, r.eMax, r.LMax};
}

// One stream runs through all the instances, so the order of the draws is part of the data:
// raising count keeps the earlier instances and appends new ones, while drawing the jobs in
// another order would change them all.
std::vector<Instance> drawInstances(std::uint32_t seed, std::int32_t n, const Ranges& r, std::int32_t count)
{
    // The window's 15-bit generator on a stream of our own.
    RandomStream random(seed);
    std::vector<Instance> out;
    for (std::int32_t k = 0; k < count; ++k) {
        Instance j;
        j.n = n;
        for (int i = 0; i < n; ++i) {
            const DrawnJob job = drawJob(random, r.aMax, r.bMax, r.eMax, r.LMax);
            j.a[i] = job.a, j.b[i] = job.b, j.e[i] = job.e, j.L[i] = job.L;
        }
        out.push_back(j);
    }
    return out;
}

Experiment loadExperiment(const std::string& path)
{
    const std::string text = readRegularFile(path);
    const auto base = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path; the dot keeps the relative paths built from it
    // from starting at the root.
    return parseExperiment(text, path, base.empty() ? "." : base);
}

Experiment parseExperiment(std::string_view text, const std::string& sourceName, const std::string& baseDir)
{
    Reader rd(sourceName, baseDir);
    if (text.size() > kTextFileLimit)
        fail(sourceName, 1, "plik eksperymentu większy niż " + std::to_string(kTextFileLimit) + " bajtów");
    checkKeyDepth(text, sourceName);
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        // The reader's own words stay as they are, inside ours.
        throw Error(sourceName + ":" + std::to_string(e.source().begin.line) + ":" +
                    std::to_string(e.source().begin.column) + ": błąd składni TOML: " +
                    shownText(e.description(), 300));
    }
    Experiment ex;
    ex.fileText = std::string(text);
    rd.onlyKeys(root, {"experiment", "instances", "parameters", "configurations", "solvers"}, "pliku");
    // A lookup in the table gives an empty view for a missing key, so as_array() is null both for
    // an absent key and for a wrong type. contains() tells the two apart.
    if (root.contains("solvers") && !root["solvers"].as_array())
        rd.failAt(*root.get("solvers"), "[[solvers]]: oczekiwano tablicy tabel [[solvers]]");
    const auto* solvers = root["solvers"].as_array();

    const auto* exp = root["experiment"].as_table();
    if (!exp) fail(sourceName, 1, "brak tabeli [experiment]");
    rd.onlyKeys(*exp, {"name", "seed", "replications", "infeasible"}, "[experiment]");
    bool skipInfeasible = false;
    if (const auto* inf = exp->get("infeasible")) {
        const auto* v = inf->as_string();
        if (!v || (v->get() != "refuse" && v->get() != "skip"))
            rd.failAt(*inf, "klucz infeasible: oczekiwano \"refuse\" albo \"skip\"");
        skipInfeasible = v->get() == "skip";
    }
    if (const auto* nm = exp->get("name")) {
        if (!nm->as_string()) rd.failAt(*nm, "klucz name: oczekiwano tekstu");
        ex.name = nm->as_string()->get();
    }
    const auto* seed = exp->get("seed");
    if (!seed) rd.failAt(*exp, "brak klucza seed (ziarno główne) w [experiment]");
    // TOML integers are signed 64-bit, hence the upper bound although the field is unsigned.
    ex.masterSeed = static_cast<std::uint64_t>(rd.integer(*seed, "seed", 0, INT64_MAX));
    if (const auto* reps = exp->get("replications"))
        ex.replications = static_cast<std::int32_t>(rd.integer(*reps, "replications", 1, kMaxReplications));

    // Instances.
    const auto* insts = root["instances"].as_array();
    if (!insts || insts->empty()) fail(sourceName, 1, "brak instancji: potrzebna co najmniej jedna tabela [[instances]]");
    std::map<std::string, std::int64_t> idLine;
    // Both kinds of instance, read and drawn, enter the experiment here, so ids are unique across
    // all tables. Files a/x.txt and b/x.txt both give the id x, and the second is refused with the
    // line of the first.
    auto addInstance = [&](LabInstance li, const toml::node& at) {
        if (auto it = idLine.find(li.id); it != idLine.end())
            rd.failAt(at, "instancja " + li.id + " powtórzona (pierwsza w wierszu " + std::to_string(it->second) + ")");
        // Found before the runs begin, not as a search that never ends.
        if (const std::string why = optimumProblem(li.jobs); !why.empty())
            rd.failAt(at, "instancja " + li.id + ": " + why);
        idLine[li.id] = lineOf(at);
        ex.instances.push_back(std::move(li));
    };
    // Asked before files are read or jobs are drawn, so an oversized request costs no work.
    auto roomFor = [&](std::int64_t more, const toml::node& at) {
        if (static_cast<std::int64_t>(ex.instances.size()) + more > kMaxInstances)
            rd.failAt(at, "więcej niż " + std::to_string(kMaxInstances) + " instancji w jednym eksperymencie");
    };
    for (const auto& node : *insts) {
        const auto* t = node.as_table();
        if (!t) rd.failAt(node, "[[instances]]: oczekiwano tabeli");
        if (t->contains("files")) {
            rd.onlyKeys(*t, {"files"}, "[[instances]] z plikami");
            const auto* files = t->get("files")->as_array();
            if (!files) rd.failAt(*t->get("files"), "klucz files: oczekiwano listy ścieżek");
            for (const auto& fn : *files) {
                if (!fn.as_string()) rd.failAt(fn, "klucz files: oczekiwano tekstu (ścieżki lub wzorca)");
                std::string pattern = fn.as_string()->get();
                if (!std::filesystem::path(pattern).is_absolute()) pattern = baseDir + "/" + pattern;
                glob_t g{};
                // The flags come to 0, so a pattern without a match is not returned as if it were
                // a file. Any failure of glob leaves paths empty and is reported by the test
                // below.
                const int rc = ::glob(pattern.c_str(), GLOB_NOCHECK * 0, nullptr, &g);
                std::vector<std::string> paths;
                if (rc == 0)
                    for (std::size_t i = 0; i < g.gl_pathc; ++i) paths.emplace_back(g.gl_pathv[i]);
                globfree(&g);
                if (paths.empty()) rd.failAt(fn, "brak plików pasujących do " + shownText(fn.as_string()->get()));
                // glob sorts by the locale's rules; sorting again by bytes gives the same instance
                // order, and so the same run numbers, everywhere.
                std::sort(paths.begin(), paths.end());
                roomFor(static_cast<std::int64_t>(paths.size()), fn);
                for (const auto& p : paths) {
                    LabInstance li;
                    // An id names exported files, so it is made a plain name.
                    li.id = plainNameOf(std::filesystem::path(p).stem().string());
                    li.source = p;
                    try {
                        li.jobs = readInstanceFile(p);
                    } catch (const Error& e) {
                        rd.failAt(fn, e.what());
                    }
                    addInstance(std::move(li), fn);
                }
            }
            continue;
        }
        rd.onlyKeys(*t, {"count", "n", "preset", "seed", "aMax", "bMax", "eMax", "LMax"}, "[[instances]]");
        auto need = [&](const char* k) -> const toml::node& {
            const auto* v = t->get(k);
            if (!v) rd.failAt(*t, std::string("[[instances]]: brak klucza ") + k + " (albo files)");
            return *v;
        };
        const auto count = static_cast<std::int32_t>(rd.integer(need("count"), "count", 1, kMaxInstances));
        roomFor(count, need("count"));
        const auto n = static_cast<std::int32_t>(rd.integer(need("n"), "n", 6, kMaxJobs));
        const auto s = static_cast<std::uint32_t>(rd.integer(need("seed"), "seed", 0, UINT32_MAX));
        int preset = 0;
        Ranges r;
        if (const auto* p = t->get("preset")) {
            preset = static_cast<int>(rd.integer(*p, "preset", 1, 4));
            r = presetRanges(preset);
            // A preset sets all four ranges, so a range beside it is an error and is not silently
            // ignored.
            for (const char* k : {"aMax", "bMax", "eMax", "LMax"})
                if (const auto* x = t->get(k)) rd.failAt(*x, std::string("klucz ") + k + " razem z preset: podaj jedno z dwóch");
        }
        if (const auto* x = t->get("aMax")) r.aMax = static_cast<std::int32_t>(rd.integer(*x, "aMax", 1, 65535));
        if (const auto* x = t->get("eMax")) r.eMax = static_cast<std::int32_t>(rd.integer(*x, "eMax", 1, 65535));
        // Takes an integer or a float, above 0 and up to 1e6; NaN fails the negated test. An
        // absent key leaves the value Ranges already has.
        auto real = [&](const char* k, float& into) {
            if (const auto* x = t->get(k)) {
                const auto v = x->value<double>();
                if (!v || !(*v > 0) || *v > 1e6) rd.failAt(*x, std::string("klucz ") + k + ": oczekiwano liczby dodatniej");
                into = static_cast<float>(*v);
            }
        };
        real("bMax", r.bMax);
        real("LMax", r.LMax);
        const auto drawn = drawInstances(s, n, r, count);
        for (std::int32_t k = 0; k < count; ++k) {
            LabInstance li;
            char id[96];
            // Seed 7, n 20 and preset 2 name the third instance s7-n20-p2-03; without a preset and
            // with aMax 99 it is s7-n20-a99-03. The other ranges are not in the id, so two tables
            // that differ only in bMax collide and the second is refused.
            if (preset)
                std::snprintf(id, sizeof id, "s%u-n%d-p%d-%02d", s, n, preset, k + 1);
            else
                std::snprintf(id, sizeof id, "s%u-n%d-a%d-%02d", s, n, r.aMax, k + 1);
            li.id = id;
            li.source = "draw seed=" + std::to_string(s) + " n=" + std::to_string(n) +
                        (preset ? " preset=" + std::to_string(preset)
                                : " aMax=" + std::to_string(r.aMax) + " bMax=" + floatText(r.bMax) +
                                      " eMax=" + std::to_string(r.eMax) + " LMax=" + floatText(r.LMax)) +
                        " k=" + std::to_string(k + 1);
            li.jobs = drawn[k];
            addInstance(std::move(li), *t);
        }
    }

    // Configurations: the grid or the explicit list.
    const auto nMin = ex.smallestN();
    auto readParameters = [&](const toml::table& t, bool lists, std::vector<ParameterValues>& into) {
        // lists: every key holds a list and every combination is one
        // configuration (in the file's key order, the last key varying fastest).
        std::vector<std::pair<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>>> axes;
        // Without lists, each value becomes a list of one, and the expansion below then yields
        // exactly one configuration. The name is passed over here and read by the caller.
        for (auto&& [k, v] : t) {
            const std::string key(k.str());
            if (!isParameter(key) && !(key == "name" && !lists))
                fail(sourceName, static_cast<std::int64_t>(k.source().begin.line),
                     "nieznany parametr " + shownText(key, 60) + " (znane: los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji)");
            if (key == "name") continue;
            std::vector<std::pair<std::int64_t, std::int64_t>> vals;
            if (lists) {
                const auto* arr = v.as_array();
                if (!arr || arr->empty()) rd.failAt(v, "parametr " + key + ": oczekiwano niepustej listy liczb");
                for (const auto& x : *arr) vals.emplace_back(rd.integer(x, key, INT32_MIN, INT32_MAX), lineOf(x));
            } else {
                vals.emplace_back(rd.integer(v, key, INT32_MIN, INT32_MAX), lineOf(v));
            }
            axes.emplace_back(key, std::move(vals));
        }
        // The tables keep their keys sorted by name; the grid goes in the
        // file's order.
        std::stable_sort(axes.begin(), axes.end(),
                         [](const auto& x, const auto& y) { return x.second[0].second < y.second[0].second; });
        // Counted before anything is expanded: a short file can name more
        // combinations than any machine holds.
        std::int64_t combinations = 1;
        for (const auto& [key, values] : axes) {
            combinations *= static_cast<std::int64_t>(values.size());
            if (combinations + static_cast<std::int64_t>(into.size()) > kMaxConfigurations)
                fail(sourceName, lineOf(t), "siatka parametrów daje więcej niż " + std::to_string(kMaxConfigurations) +
                                                " konfiguracji");
        }
        std::vector<std::size_t> idx(axes.size(), 0);
        // Two keys with the values 10, 20 and 1, 2 give (10,1), (10,2), (20,1), (20,2); the loop
        // ends when the first key wraps round. An empty table has no axes and adds one set with no
        // values, which means the defaults.
        while (true) {
            ParameterValues pv;
            for (std::size_t a = 0; a < axes.size(); ++a) pv.values[axes[a].first] = axes[a].second[idx[a]];
            into.push_back(pv);
            std::size_t a = axes.size();
            while (a > 0) {
                --a;
                if (++idx[a] < axes[a].second.size()) break;
                idx[a] = 0;
                if (a == 0) return;
            }
            if (axes.empty()) return;
        }
    };
    // Three parallel lists, one entry per configuration; both branches below must keep them the
    // same length.
    std::vector<ParameterValues> pvs;
    std::vector<std::string> names;
    std::vector<std::int64_t> lines;
    const auto* grid = root["parameters"].as_table();
    const auto* list = root["configurations"].as_array();
    if (root.contains("parameters") && !grid) rd.failAt(*root.get("parameters"), "[parameters]: oczekiwano tabeli");
    if (grid && list) rd.failAt(*list, "[[configurations]] razem z [parameters]: podaj jedno z dwóch");
    if (list) {
        for (const auto& node : *list) {
            const auto* t = node.as_table();
            if (!t) rd.failAt(node, "[[configurations]]: oczekiwano tabeli");
            const std::size_t before = pvs.size();
            readParameters(*t, false, pvs);
            (void)before;
            // Stays empty when the table gives no name; the configuration is then numbered by its
            // place.
            std::string nm;
            if (const auto* x = t->get("name")) {
                if (!x->as_string()) rd.failAt(*x, "klucz name: oczekiwano tekstu");
                nm = x->as_string()->get();
                if (!isShowableName(nm))
                    rd.failAt(*x, "klucz name: nazwa pusta, dłuższa niż 200 bajtów albo ze znakami sterującymi");
            }
            names.push_back(nm);
            lines.push_back(lineOf(*t));
        }
    } else {
        const std::int64_t gridLine = grid ? lineOf(*grid) : 1;
        // Without a table of its own, the genetic algorithm runs with the
        // window's defaults, unless the file brings solvers of its own.
        if (grid) readParameters(*grid, true, pvs);
        else if (!solvers) pvs.emplace_back();
        for (std::size_t i = 0; i < pvs.size(); ++i) {
            names.emplace_back();
            // The line of a grid configuration: that of its last value.
            std::int64_t l = gridLine;
            for (const auto& [k, v] : pvs[i].values) l = std::max(l, v.second);
            lines.push_back(l);
        }
    }
    std::set<std::string> ids;
    // The configurations read so far by their description: a repeated set
    // of parameters is looked for among those of the same description only,
    // not among all of them (a short grid names 100 000 configurations).
    std::map<std::string, std::vector<std::size_t>> described;
    for (std::size_t i = 0; i < pvs.size(); ++i) {
        // Numbered by place among all combinations, the skipped ones included: if the third is
        // skipped, the names run c1, c2, c4.
        const std::string id = names[i].empty() ? "c" + std::to_string(i + 1) : names[i];
        Configuration c = makeConfiguration(pvs[i], id);
        const auto& v = pvs[i].values;
        const std::string label = "konfiguracja " + id + " (" + c.describe() + ")";
        if (!ids.insert(id).second) fail(sourceName, lines[i], label + ": nazwa powtórzona");
        // makeConfiguration has already dropped pmx2 here, so a disagreement is visible only in
        // the values as read: pmx1 = 4 with pmx2 = 7 is refused, since 4 + 2 is 6. This holds for
        // every grid combination, even with infeasible set to skip.
        if (v.count("pmx1") && v.count("pmx2") && v.at("pmx2").first != v.at("pmx1").first + 2)
            fail(sourceName, v.at("pmx2").second,
                 label + ": pmx2 = " + std::to_string(v.at("pmx2").first) +
                     ": pola pmx1 i pmx2 trzymają punkty cięcia w odstępie 2 (pmx2 = pmx1 + 2)");
        // pmx2 = 2 alone would give pmx1 = 0, which the next test lets through, so the field's own
        // minimum is tested here.
        if (v.count("pmx2") && !v.count("pmx1") && v.at("pmx2").first < 3)
            fail(sourceName, v.at("pmx2").second,
                 label + ": pmx2 = " + std::to_string(v.at("pmx2").first) + ": pole pmx2 przyjmuje tylko liczby od 3");
        if (c.pmx1 && *c.pmx1 < 0)
            fail(sourceName, lines[i], label + ": pmx1 = " + std::to_string(*c.pmx1) + ": pole pmx1 przyjmuje tylko liczby od 0");
        if (const std::string why = fieldRuleViolation(c, nMin); !why.empty()) {
            const std::string rule = why + " (najmniejsze n eksperymentu: " + std::to_string(nMin) + ")";
            // Skipping applies to the grid only; a configuration written out by hand is always
            // refused. The skipped ones are kept with their reason.
            if (grid && skipInfeasible) {
                ex.skipped.push_back({c.describe(), rule});
                continue;
            }
            // The line of the value the rule refuses, where the file gives it.
            const auto it = v.find(why.substr(0, why.find(' ')));
            fail(sourceName, it != v.end() ? it->second.second : lines[i],
                 label + ": " + rule +
                     (grid ? "; by pominąć takie kombinacje siatki, ustaw w [experiment] infeasible = \"skip\"" : ""));
        }
        auto& alike = described[c.describe()];
        for (const std::size_t k : alike)
            if (ex.configurations[k].sameParameters(c))
                fail(sourceName, lines[i], label + ": te same parametry co konfiguracja " + ex.configurations[k].id);
        // The index c is about to get, so nothing may leave the loop body between here and the
        // push_back except by throwing.
        alike.push_back(ex.configurations.size());
        // Adds the run limits to the field rules already passed. A breach here always refuses the
        // file, even when infeasible combinations are skipped.
        if (const std::string why = configurationProblem(c, nMin); !why.empty())
            fail(sourceName, lines[i], label + ": " + why);
        ex.configurations.push_back(c);
    }
    if (solvers) readSolvers(rd, *solvers, ex);
    // Possible when every grid combination was skipped and no solver was given.
    if (ex.configurations.empty()) fail(sourceName, 1, "brak konfiguracji");
    if (ex.runCount() > kMaxRuns)
        fail(sourceName, 1, "eksperyment ma " + std::to_string(ex.runCount()) + " przebiegów, więcej niż " +
                                std::to_string(kMaxRuns));
    return ex;
}

}  // namespace learnsched::lab
