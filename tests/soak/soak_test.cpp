// The random-action soak: thousands of sessions of what a person can do in
// the window, driven through the toolkit-free form. Each session starts as a
// fresh process would (default problem state, random source at its start
// state, a new window shown) and takes random steps: texts typed into the
// fields and left (valid numbers, edge values, blanks, letters, very long
// digit strings), keystrokes in the population field, fields tabbed through,
// presets, draws, the first compute command with small populations and the
// enumeration for small job counts.
//
// Beside the form runs an expected state kept by a plain reading of the
// field rules and the draw. After every step the soak checks:
// - the stored values and the texts of the parameter and job fields are what
//   the rules promise, nothing else stored changed, and every error shown is
//   exactly the one the rule raises;
// - 6 <= n <= 20, the cut points two apart with 0 <= pmxStart <= n - 3, and
//   the job fields of the first n jobs enabled and the others greyed;
// - workSeq, bestSeq and heuristicSeq hold permutations of 0..n-1;
// - every error and report is one of the system's own messages;
// - after a command, the values shown agree with the sequences shown.
// A crash or a sanitizer report ends the test executable.
//
// The seed is fixed, so every run takes the same steps. To soak longer:
//   LEARNSCHED_SOAK_SESSIONS=100000 LEARNSCHED_SOAK_SEED=7 build/tests/test_soak
// A failure names its seed and session; LEARNSCHED_SOAK_SESSION=k then runs
// that session alone. LEARNSCHED_SOAK_STEPS sets the steps per session.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/evaluation.h"
#include "model/number_text.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "ui/form.h"
#include "ui/form_fixture.h"

using namespace learnsched;

namespace {

// ------------------------------------------------------------------ settings

struct SoakSettings {
    std::uint64_t seed = 20240607;
    long sessions = 3000;
    int steps = 25;
    long onlySession = -1;  // run this session alone
};

long environmentNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

SoakSettings settingsFromEnvironment()
{
    SoakSettings s;
    s.seed = static_cast<std::uint64_t>(environmentNumber("LEARNSCHED_SOAK_SEED", static_cast<long>(s.seed)));
    s.sessions = environmentNumber("LEARNSCHED_SOAK_SESSIONS", s.sessions);
    s.steps = static_cast<int>(environmentNumber("LEARNSCHED_SOAK_STEPS", s.steps));
    s.onlySession = environmentNumber("LEARNSCHED_SOAK_SESSION", -1);
    return s;
}

// What a soak did, for the closing figures.
struct Tally {
    long sessions = 0, steps = 0;
    std::map<std::string, long> actions;  // by kind of step
    std::map<std::string, long> errors;   // by kind of message
    long reports = 0;
    std::map<std::string, double> seconds;  // by kind of step
};

// ------------------------------------------------------------------ messages

using learnsched::testing::RecordingSink;

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool endsWith(const std::string& s, const std::string& p)
{
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

std::string integerMessage(const std::string& t) { return "'" + t + "' is not a valid integer value."; }
std::string floatMessage(const std::string& t) { return "'" + t + "' is not a valid floating point value."; }

// The refusal of run parameters the population cannot hold.
bool isRunLimitRefusal(const std::string& m)
{
    return (startsWith(m, "Pula rodzicielska ") || startsWith(m, "Populacja ")) &&
           (m.find(" jest za du\u017ca dla populacji ") != std::string::npos ||
            m.find(" jest za ma\u0142a: ") != std::string::npos || m.find(" jest ujemna: ") != std::string::npos);
}

// The kind of one of the system's own messages as the box shows it, or ""
// for a message that is none of them.
std::string messageKind(const std::string& m)
{
    if (startsWith(m, "'") && endsWith(m, "' is not a valid integer value.")) return "integer conversion";
    if (startsWith(m, "'") && endsWith(m, "' is not a valid floating point value.")) return "float conversion";
    if (m == "Invalid floating point operation.") return "invalid operation";
    if (m == "Floating point division by zero.") return "division by zero";
    if (m == "Floating point overflow.") return "overflow";
    if (isRunLimitRefusal(m)) return "run limits";
    if (startsWith(m, "Populacja ") && m.find(" nie zmieści się w pamięci: ") != std::string::npos)
        return "population memory";
    if (m == "Out of memory.") return "out of memory";
    return "";
}

// -------------------------------------------------------------------- texts

std::string printable(const std::string& t)
{
    std::string s = "\"";
    if (t.size() > 40) {
        s += t.substr(0, 16) + "...(" + std::to_string(t.size()) + " chars)..." + t.substr(t.size() - 8);
    } else {
        s += t;
    }
    return s + "\"";
}

// What a person may type: texts that fit the field, and hostile ones.
class TextSource {
public:
    TextSource(std::mt19937_64& rng, char separator) : rng_(rng), sep_(separator) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    std::string forField(FieldId f)
    {
        if (chance(0.4)) return hostile();
        switch (f) {
        case FieldId::los: return std::to_string(uniform(0, 400));
        case FieldId::lpokolen: return std::to_string(uniform(-1, 6));
        case FieldId::prodzicielska: return std::to_string(uniform(0, 100));
        case FieldId::pmx1:
        case FieldId::pmx2: return std::to_string(uniform(-2, 21));
        case FieldId::pmutacji: return std::to_string(uniform(-20, 1100));
        case FieldId::MaskEdit1: return std::to_string(uniform(4, 22));
        default: break;
        }
        if (f < FieldId::e1) return aValue();
        return std::to_string(uniform(-5, 105));
    }

    // A number for an a field, written with the locale's separator.
    std::string aValue()
    {
        switch (uniform(0, 4)) {
        case 4: return withSeparator(uniform(0, 1) ? "3.3e38" : "1.5e38");  // a sum that overflows
        case 0: return std::to_string(uniform(-10, 1000));
        case 1: return numberText(static_cast<float>(std::uniform_real_distribution<double>(-5, 1000)(rng_)), {sep_});
        case 2: return withSeparator(std::to_string(uniform(0, 999)) + "." + std::to_string(uniform(0, 99)));
        default: return numberText(std::ldexp(1.0L, uniform(-160, 140)), {sep_});
        }
    }

    std::string hostile()
    {
        static const char* const kEdges[] = {
            "2147483647", "2147483648", "-2147483648", "-2147483649", "-0", "+0", "$FFFFFFFF", "$7FFFFFFF",
            "$80000000", "-$80000000", "0x1f", "-$10", "x10", "X0", "$", "0x", "$123456789", "1e5000", "1E3",
            "1.5", "-.5", ".", ",", "5.", "2e", "1e-2", "1,5", "1,000.5", "3.4e38", "3.5e38", "1e39", "1e-45",
            "1e-400", "0.1", "1e499", "1e500", "", " ", "   ", " 42", "42 ", "4 2", "abc", "EE", "INF", "NAN",
            "-", "+", "\t7", "100", "0", "-1", "49", "50", "1", "2", "9", "10", "11", "99", "6", "20", "21",
            "5", "7", "3", "$14", "0X6", "ą", "1\xe2\x80\xaf" "000",
        };
        switch (uniform(0, 9)) {
        case 0:
        case 1: {
            // Very long digit strings, up to beyond what an extended value holds.
            static const int kLengths[] = {12, 19, 40, 400, 5000};
            const std::string digits(static_cast<std::size_t>(kLengths[uniform(0, 4)]), "0179"[uniform(0, 3)]);
            switch (uniform(0, 3)) {
            case 0: return digits;
            case 1: return "1" + digits;
            case 2: return withSeparator("0." + digits + "1");
            default: return "-" + digits + "7";
            }
        }
        case 2: {
            static const char kChars[] = " +-$xX0123456789abcdefEe.,";
            std::string s;
            for (int i = uniform(0, 12); i > 0; --i) s += kChars[uniform(0, sizeof kChars - 2)];
            return s;
        }
        default: return kEdges[uniform(0, static_cast<int>(std::size(kEdges)) - 1)];
        }
    }

private:
    std::string withSeparator(std::string s) const
    {
        std::replace(s.begin(), s.end(), '.', sep_);
        return s;
    }

    std::mt19937_64& rng_;
    char sep_;
};

// ------------------------------------------------------------ expected state

const FieldId kParameterFields[] = {FieldId::los,  FieldId::lpokolen, FieldId::prodzicielska, FieldId::pmx1,
                                    FieldId::pmx2, FieldId::pmutacji, FieldId::MaskEdit1};

std::optional<std::int32_t> integerOf(const std::string& t)
{
    try {
        return parseInteger(t);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

std::optional<long double> floatOf(const std::string& t, NumberFormat format)
{
    try {
        return parseFloat(t, format);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

// The ranges of the four presets, as the menu captions give them.
struct Ranges {
    std::int32_t aMax;
    float bMax;
    std::int32_t eMax;
    float LMax;
};
constexpr Ranges kPresetRanges[4] = {{500, 0.1f, 10, 2.0f}, {500, 0.05f, 100, 1.0f}, {1000, 0.001f, 4, 4.0f},
                                     {10, 0.1f, 10, 0.1f}};

// What the rules promise: the stored values (the sequences aside, which the
// commands own) and the texts of the parameter and job fields.
struct Expected {
    ProblemState s;
    std::array<std::string, kFieldCount> texts{};
    int checkedPreset = 1;
    NumberFormat format;  // the session's

    Expected()
    {
        texts[static_cast<int>(FieldId::los)] = "5000";
        texts[static_cast<int>(FieldId::lpokolen)] = "20";
        texts[static_cast<int>(FieldId::prodzicielska)] = "1000";
        texts[static_cast<int>(FieldId::pmx1)] = "4";
        texts[static_cast<int>(FieldId::pmx2)] = "6";
        texts[static_cast<int>(FieldId::pmutacji)] = "10";
        texts[static_cast<int>(FieldId::MaskEdit1)] = "10";
    }
    std::string& text(FieldId f) { return texts[static_cast<int>(f)]; }

    void resetCutPoints()
    {
        s.pmxStart = s.n / 2 - 1;
        s.pmxEnd = s.n / 2 + 1;
        text(FieldId::pmx1) = integerText(s.pmxStart);
        text(FieldId::pmx2) = integerText(s.pmxEnd);
    }

    // The change rule of the population field: every text that converts is
    // stored at once. Returns the error it shows, if any.
    std::optional<std::string> losChanged(const std::string& t)
    {
        const auto v = integerOf(t);
        if (!v) return integerMessage(t);
        s.populationSize = *v;
        return std::nullopt;
    }

    // The exit rule of field f on its current text; the error it shows, if any.
    std::optional<std::string> leave(FieldId f)
    {
        const std::string t = text(f);
        if (isJobField(f)) {
            const bool isA = f < FieldId::e1;
            const int job = static_cast<int>(f) - static_cast<int>(isA ? FieldId::a1 : FieldId::e1);
            if (isA) {
                const auto v = floatOf(t, format);
                if (!v) return floatMessage(t);
                if (*v > 0) {
                    const float single = static_cast<float>(*v);
                    if (std::isinf(single)) return floatMessage(t);  // too large to store
                    s.a[job] = single;
                } else {
                    text(f) = "100";
                }
            } else {
                const auto v = integerOf(t);
                if (!v) return integerMessage(t);
                if (*v < 100)
                    s.e[job] = *v;
                else
                    text(f) = "EE";
            }
            return std::nullopt;
        }
        const auto v = integerOf(t);
        if (!v) return integerMessage(t);
        switch (f) {
        case FieldId::los:
            s.populationSize = *v;
            if (*v < 50) {
                text(f) = "5000";
                s.populationSize = 5000;
            }
            break;
        case FieldId::lpokolen:
            s.generationCount = *v;
            if (*v < 2) {
                text(f) = "20";
                s.generationCount = 20;
            }
            break;
        case FieldId::prodzicielska:
            // At least 10 and at most a fifth of the population; otherwise
            // the fifth, truncated toward zero.
            if (*v >= 10 && 5LL * *v <= s.populationSize) {
                s.parentPoolSize = *v;
            } else {
                s.parentPoolSize = s.populationSize / 5;
                text(f) = integerText(s.parentPoolSize);
            }
            break;
        case FieldId::pmx1:
            if (*v != s.pmxEnd && *v >= 0 && *v <= s.n - 3) {
                s.pmxStart = *v;
                s.pmxEnd = *v + 2;
                text(FieldId::pmx2) = integerText(s.pmxEnd);
            } else {
                resetCutPoints();
            }
            break;
        case FieldId::pmx2:
            if (*v != s.pmxStart && *v >= 3 && *v <= s.n - 1) {
                s.pmxEnd = *v;
                s.pmxStart = *v - 2;
                text(FieldId::pmx1) = integerText(s.pmxStart);
            } else {
                resetCutPoints();
            }
            break;
        case FieldId::pmutacji: s.mutationThreshold = *v; break;
        case FieldId::MaskEdit1:
            if (*v >= 6 && *v <= 20)
                s.n = *v;
            else
                text(f) = "10";  // the job count itself stays
            resetCutPoints();
            break;
        default: break;
        }
        return std::nullopt;
    }
};

template <typename Seq>
bool isPermutation(const Seq& seq, int n)
{
    std::array<bool, kMaxJobs> seen{};
    for (int v = 0; v < n; ++v) {
        const int j = seq[v];
        if (j < 0 || j >= n || seen[j]) return false;
        seen[j] = true;
    }
    return true;
}

template <typename Seq>
bool isIdentity(const Seq& seq, int n)
{
    for (int v = 0; v < n; ++v)
        if (seq[v] != v) return false;
    return true;
}

// The job order a sequence label shows ("  7  1  3"), or nothing when the
// text is not such a label.
std::optional<JobSequence> orderShown(const std::string& label, int n)
{
    std::istringstream in(label);
    JobSequence seq = identitySequence<JobSequence>();
    int v = 0;
    for (std::string word; in >> word; ++v) {
        const auto j = integerOf(word);
        if (!j || v >= n) return std::nullopt;
        seq[v] = static_cast<std::int16_t>(*j);
    }
    if (v != n || !isPermutation(seq, n)) return std::nullopt;
    return seq;
}

bool sameStoredValues(const ProblemState& x, const ProblemState& y)
{
    return x.n == y.n && x.a == y.a && x.b == y.b && x.e == y.e && x.L == y.L && x.populationSize == y.populationSize &&
           x.parentPoolSize == y.parentPoolSize && x.generationCount == y.generationCount &&
           x.pmxStart == y.pmxStart && x.pmxEnd == y.pmxEnd && x.mutationThreshold == y.mutationThreshold &&
           x.aMax == y.aMax && x.bMax == y.bMax && x.eMax == y.eMax && x.LMax == y.LMax;
}

// ------------------------------------------------------------------ session

class SoakSession {
public:
    SoakSession(std::uint64_t seed, long index, char separator, Tally& tally)
        : rng_(generatorFor(seed, index)), texts_(rng_, separator), tally_(tally)
    {
        session_.format.decimalSeparator = separator;
        session_.powReporter = sink_.reporter();
        expected_.format = session_.format;
        log("session " + std::to_string(index) + ", separator '" + separator + "'");
        form_.FormShow();
        checkAfterStep(kRuleStep);
    }

    // Runs the steps; returns false and records the failure at the first
    // broken promise.
    bool run(int steps)
    {
        for (int i = 0; i < steps && !failed_; ++i) {
            const int pick = texts_.uniform(0, 99);
            const auto start = std::chrono::steady_clock::now();
            const char* kind = "field steps";
            if (pick < 50) {
                typeAndLeave(anyEditableField(), std::nullopt);
            } else if (pick < 55) {
                keystrokesInLos();
            } else if (pick < 62) {
                tabThrough(anyEditableField());
            } else if (pick < 67) {
                preset(texts_.uniform(1, 4));
            } else if (pick < 84) {
                draw();
            } else if (pick < 97) {
                compute();
                kind = "compute (with its typed steps)";
            } else {
                enumerate();
                kind = "enumerate (with its typed steps)";
            }
            tally_.seconds[kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return !failed_;
    }

    std::string logTail() const
    {
        std::string s;
        const std::size_t from = log_.size() > 60 ? log_.size() - 60 : 0;
        for (std::size_t i = from; i < log_.size(); ++i) s += "  " + log_[i] + "\n";
        return s;
    }
    const std::string& failure() const { return failure_; }

private:
    enum StepKind { kRuleStep, kCommandStep };

    // Each session has its own stream, so one can be run alone.
    static std::mt19937_64 generatorFor(std::uint64_t seed, long index)
    {
        std::seed_seq sequence{seed, static_cast<std::uint64_t>(index)};
        return std::mt19937_64(sequence);
    }

    void log(std::string line) { log_.push_back(std::move(line)); }
    void count(const char* action)
    {
        ++tally_.actions[action];
        ++tally_.steps;
    }
    void expect(bool ok, const std::string& what)
    {
        if (!ok && !failed_) {
            failed_ = true;
            failure_ = what;
        }
    }

    FieldId anyEditableField()
    {
        if (texts_.chance(0.55)) return kParameterFields[texts_.uniform(0, 6)];
        // Job fields of any job, the greyed ones included: those refuse input.
        const int job = texts_.uniform(0, kMaxJobs - 1);
        return texts_.chance(0.5) ? aField(job) : eField(job);
    }

    // The user types a whole text into a field and leaves it.
    void typeAndLeave(FieldId f, std::optional<std::string> given)
    {
        const std::string t = given ? *given : texts_.forField(f);
        count(isJobField(f) ? "type into a job field" : "type into a parameter field");
        log("type " + fieldName(f) + " " + printable(t));
        const bool greyed = isJobField(f) && jobOf(f) >= expected_.s.n;
        if (!form_.userEdit(f, t)) {
            expect(greyed, fieldName(f) + " refused input although enabled");
            checkAfterStep(kRuleStep);
            return;
        }
        expect(!greyed, fieldName(f) + " took input although greyed");
        expected_.text(f) = t;
        if (f == FieldId::los) expectError(expected_.losChanged(t));
        form_.fieldExit(f);
        expectError(expected_.leave(f));
        checkAfterStep(kRuleStep);
    }

    static int jobOf(FieldId f)
    {
        return static_cast<int>(f) - static_cast<int>(f < FieldId::e1 ? FieldId::a1 : FieldId::e1);
    }

    // Typing into the population field key by key: the change rule runs on
    // every keystroke, and each text that does not convert shows its error.
    void keystrokesInLos()
    {
        const std::string t = texts_.forField(FieldId::los).substr(0, 12);
        count("keystrokes in los");
        log("keys los " + printable(t));
        std::string typed;  // the field is emptied first
        for (std::size_t k = 0;; ++k) {
            form_.userEdit(FieldId::los, typed);
            expected_.text(FieldId::los) = typed;
            expectError(expected_.losChanged(typed));
            if (k == t.size()) break;
            typed += t[k];
        }
        form_.fieldExit(FieldId::los);
        expectError(expected_.leave(FieldId::los));
        checkAfterStep(kRuleStep);
    }

    // Entering a field and leaving it without typing: the rule runs on the
    // text the field shows ("EE", "100", "" ...).
    void tabThrough(FieldId f)
    {
        if (isJobField(f) && !form_.enabled(f)) return;
        count("tab through a field");
        log("tab " + fieldName(f) + " showing " + printable(form_.text(f)));
        form_.fieldExit(f);
        expectError(expected_.leave(f));
        checkAfterStep(kRuleStep);
    }

    void preset(int k)
    {
        count("preset");
        log("preset " + std::to_string(k));
        form_.parClick(k);
        const Ranges& r = kPresetRanges[k - 1];
        expected_.s.aMax = r.aMax;
        expected_.s.bMax = r.bMax;
        expected_.s.eMax = r.eMax;
        expected_.s.LMax = r.LMax;
        expected_.checkedPreset = k;
        checkAfterStep(kRuleStep);
    }

    // The draw: 4n values of the random source in the order b, e, L, a, job
    // after job, each a multiple of its range over 32768.
    void draw()
    {
        count("draw");
        log("draw");
        std::uint32_t state = session_.random.state();
        const auto next = [&state] {
            state = state * 22695477u + 1u;
            return static_cast<std::int64_t>((state >> 16) & 0x7FFFu);
        };
        ProblemState& x = expected_.s;
        for (int i = 0; i < x.n; ++i) {
            x.b[i] = static_cast<float>(static_cast<long double>(next()) * x.bMax / 32768.0L);
            x.e[i] = static_cast<std::int32_t>(1 + next() * x.eMax / 32768);
            x.L[i] = static_cast<float>(static_cast<long double>(next()) * x.LMax / 32768.0L);
            x.a[i] = static_cast<float>(static_cast<long double>(next() * x.aMax) / 32768.0L);
            expected_.text(eField(i)) = integerText(x.e[i]);
            expected_.text(aField(i)) = textOf(x.a[i]);
        }
        form_.losujClick();
        expect(session_.random.state() == state, "the draw did not take 4n values of the random source");
        checkAfterStep(kRuleStep);
    }

    // The first compute command with a small population: the person types
    // small values first (ordinary steps, each checked); a population or a
    // generation count that is still large is not run.
    void compute()
    {
        if (texts_.chance(0.85)) {
            const int population = texts_.uniform(50, 300);
            typeAndLeave(FieldId::los, std::to_string(population));
            typeAndLeave(FieldId::lpokolen, std::to_string(texts_.uniform(2, 5)));
            typeAndLeave(FieldId::prodzicielska, std::to_string(texts_.chance(0.9) ? texts_.uniform(10, population / 5)
                                                                                    : texts_.uniform(0, 200)));
        }
        if (failed_) return;
        const ProblemState& s = session_.problem;
        if (s.populationSize > 2000 || s.generationCount > 10) {
            count("compute not run (large population)");
            return;
        }
        count("compute");
        log("compute (population " + std::to_string(s.populationSize) + ", pool " +
            std::to_string(s.parentPoolSize) + ", generations " + std::to_string(s.generationCount) + ", n " +
            std::to_string(s.n) + ")");
        const std::int64_t pool = s.parentPoolSize;
        const bool refused = !(s.populationSize >= 2 && pool >= 0 && 3 * pool < s.populationSize &&
                               3 * (pool / 2) - 2 < s.populationSize);
        const ProblemState before = session_.problem;
        const std::array<std::string, kFieldCount> textsBefore = allTexts();
        const std::size_t errorsBefore = sink_.errors.size();

        form_.Button1Click();

        const bool failedWithError = sink_.errors.size() > errorsBefore;
        if (refused) {
            expect(failedWithError && isRunLimitRefusal(sink_.errors.back()),
                   "run parameters outside the population were not refused");
            expect(allTexts() == textsBefore && session_.problem.workSeq == before.workSeq &&
                       session_.problem.bestSeq == before.bestSeq && session_.problem.heuristicSeq == before.heuristicSeq,
                   "a refused run changed something");
        } else {
            expect(!failedWithError || !isRunLimitRefusal(sink_.errors.back()),
                   "run parameters inside the population were refused");
            if (!failedWithError) checkComputeResults();
        }
        checkAfterStep(kCommandStep);
    }

    // The results of a compute command that ran to its end agree with the
    // sequences it left.
    void checkComputeResults()
    {
        const ProblemState& s = session_.problem;
        const int n = s.n;
        try {
            expect(form_.text(FieldId::HCmax) == textOf(evaluateOrder(s, s.heuristicSeq.data(), nullptr)) &&
                       form_.text(FieldId::wynikh) == sequenceText("", s.heuristicSeq.data(), n),
                   "the heuristic's value or order disagrees with heuristicSeq");
            const std::string best = textOf(valueOf(s.bestSeq));
            expect(form_.text(FieldId::GCmax) == best && form_.text(FieldId::wynikAG) == best &&
                       form_.text(FieldId::wynik1) == sequenceText(" ", s.bestSeq.data(), n),
                   "the genetic algorithm's best disagrees with the order handed over in bestSeq");
            const auto descent = orderShown(form_.text(FieldId::wynikhg), n);
            expect(descent.has_value(), "wynikhg does not show an order of the n jobs");
            if (descent) {
                const float value = valueOf(*descent);
                expect(form_.text(FieldId::SGCmax) == textOf(value), "SGCmax is not the value of wynikhg's order");
                expect(value <= valueOf(s.bestSeq), "the descent is worse than the best individual");
            }
        } catch (const Error& e) {
            expect(false, std::string("evaluating a shown order raised ") + e.what());
        }
    }

    void enumerate()
    {
        // The literal enumeration takes n! orders: mostly 6 or 7 jobs, now
        // and then 8.
        if (session_.problem.n > 7 || (session_.problem.n == 7 && texts_.chance(0.7))) {
            const int n = texts_.chance(0.03) ? 8 : texts_.chance(0.85) ? 6 : 7;
            typeAndLeave(FieldId::MaskEdit1, std::to_string(n));
        }
        if (failed_ || session_.problem.n > 8) return;
        count("enumerate");
        log("enumerate (n " + std::to_string(session_.problem.n) + ")");
        const ProblemState before = session_.problem;
        const std::size_t errorsBefore = sink_.errors.size();

        form_.Button2Click();

        const ProblemState& s = session_.problem;
        expect(s.workSeq == before.workSeq && s.heuristicSeq == before.heuristicSeq,
               "the enumeration touched workSeq or heuristicSeq");
        if (sink_.errors.size() == errorsBefore) {
            try {
                const float optimum = valueOf(s.bestSeq);
                expect(form_.text(FieldId::PZCmax) == textOf(optimum) &&
                           form_.text(FieldId::wynikpz) == sequenceText("", s.bestSeq.data(), s.n),
                       "the enumeration's value or order disagrees with bestSeq");
                // No order may be better than the optimum: try a few.
                JobSequence order = identitySequence<JobSequence>();
                for (int k = 0; k < 4; ++k) {
                    expect(optimum <= valueOf(order), "an order beats the enumeration's optimum");
                    std::shuffle(order.begin(), order.begin() + s.n, rng_);
                }
                const auto time = floatOf(form_.text(FieldId::TimeClockPZ), session_.format);
                // A search that starts and ends within one tick shows the
                // start's single-precision rounding, which may lie either
                // side of zero.
                expect(time && *time >= -0.01, "TimeClockPZ is not a time");
            } catch (const Error& e) {
                expect(false, std::string("evaluating an order raised ") + e.what());
            }
        }
        checkAfterStep(kCommandStep);
    }

    void expectError(std::optional<std::string> message)
    {
        if (message) expectedErrors_.push_back(std::move(*message));
    }

    // The value of an order as the tests compute it: no reports (the
    // commands have made theirs), and its number text as the fields show it.
    float valueOf(const JobSequence& seq) const { return evaluateOrder(session_.problem, seq.data(), nullptr); }
    std::string textOf(long double x) const { return numberText(x, session_.format); }

    std::array<std::string, kFieldCount> allTexts() const
    {
        std::array<std::string, kFieldCount> t;
        for (int f = 0; f < kFieldCount; ++f) t[f] = form_.text(static_cast<FieldId>(f));
        return t;
    }

    // The promises that hold after every step.
    void checkAfterStep(StepKind kind)
    {
        const ProblemState& s = session_.problem;
        const int n = s.n;
        expect(n >= 6 && n <= 20, "n outside 6..20");
        expect(s.pmxEnd == s.pmxStart + 2 && s.pmxStart >= 0 && s.pmxStart <= n - 3,
               "cut points " + std::to_string(s.pmxStart) + ", " + std::to_string(s.pmxEnd) + " break the rule");
        expect(isPermutation(s.workSeq, n) && isPermutation(s.bestSeq, n) && isPermutation(s.heuristicSeq, n),
               "a shared sequence is not a permutation of 0..n-1");
        for (int j = 0; j < kMaxJobs; ++j)
            expect(form_.enabled(aField(j)) == (j < n) && form_.enabled(eField(j)) == (j < n),
                   "job field enabling does not follow n");
        for (int p = 1; p <= 4; ++p) expect(form_.checked(p) == (p == expected_.checkedPreset), "check marks");

        expect(sameStoredValues(s, expected_.s), "a stored value differs from what the rules promise");
        for (FieldId f : kParameterFields)
            expect(form_.text(f) == expected_.text(f), "the text of " + fieldName(f) + " is " +
                                                           printable(form_.text(f)) + ", the rules promise " +
                                                           printable(expected_.text(f)));
        for (int j = 0; j < kMaxJobs; ++j)
            for (FieldId f : {aField(j), eField(j)})
                expect(form_.text(f) == expected_.text(f), "the text of " + fieldName(f) + " is " +
                                                               printable(form_.text(f)) + ", the rules promise " +
                                                               printable(expected_.text(f)));

        // Errors: a rule shows exactly the one it raises; a command only the
        // system's own messages.
        std::vector<std::string> shown(sink_.errors.begin() + static_cast<long>(errorsSeen_), sink_.errors.end());
        errorsSeen_ = sink_.errors.size();
        for (const std::string& m : shown) {
            const std::string k = messageKind(m);
            expect(!k.empty(), "not one of the system's own messages: " + printable(m));
            ++tally_.errors[k.empty() ? "other" : k];
            log("  shown: " + printable(m));
        }
        if (kind == kRuleStep) {
            expect(shown == expectedErrors_, "the errors shown are not those the rules raise" +
                                                 std::string(expectedErrors_.empty() ? " (none expected)" : ""));
        } else {
            expect(shown.size() <= 1, "a command showed more than one error");
        }
        expectedErrors_.clear();
        for (std::size_t r = reportsSeen_; r < sink_.reports.size(); ++r) {
            expect(sink_.reports[r] == "pow: DOMAIN error" || sink_.reports[r] == "pow: OVERFLOW error",
                   "not a report of the power function: " + printable(sink_.reports[r]));
            ++tally_.reports;
        }
        reportsSeen_ = sink_.reports.size();
    }

    std::mt19937_64 rng_;
    TextSource texts_;
    Tally& tally_;
    Session session_;
    RecordingSink sink_;
    TForm1 form_{session_, sink_};
    Expected expected_;
    std::vector<std::string> expectedErrors_;
    std::size_t errorsSeen_ = 0, reportsSeen_ = 0;
    std::vector<std::string> log_;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace

TEST(Soak, RandomSessionsKeepEveryPromiseOfTheRules)
{
    const SoakSettings settings = settingsFromEnvironment();
    Tally tally;
    const long first = settings.onlySession >= 0 ? settings.onlySession : 0;
    const long last = settings.onlySession >= 0 ? settings.onlySession + 1 : settings.sessions;
    for (long k = first; k < last; ++k) {
        SoakSession session(settings.seed, k, k % 4 == 3 ? ',' : '.', tally);
        ++tally.sessions;
        if (!session.run(settings.steps)) {
            ADD_FAILURE() << session.failure() << "\nLEARNSCHED_SOAK_SEED=" << settings.seed
                          << " LEARNSCHED_SOAK_SESSION=" << k << " LEARNSCHED_SOAK_STEPS=" << settings.steps
                          << " runs this session alone. Its last steps:\n"
                          << session.logTail();
            break;
        }
    }
    std::printf("soak: seed %llu, %ld sessions, %ld steps\n", static_cast<unsigned long long>(settings.seed),
                tally.sessions, tally.steps);
    for (const auto& [action, n] : tally.actions) std::printf("  %-36s %ld\n", action.c_str(), n);
    std::printf("  errors shown:\n");
    for (const auto& [kind, n] : tally.errors) std::printf("    %-34s %ld\n", kind.c_str(), n);
    std::printf("  power-function reports: %ld\n", tally.reports);
    std::printf("  seconds spent:\n");
    for (const auto& [kind, t] : tally.seconds) std::printf("    %-34s %.2f\n", kind.c_str(), t);
    RecordProperty("sessions", static_cast<int>(tally.sessions));
    RecordProperty("steps", static_cast<int>(tally.steps));
}
