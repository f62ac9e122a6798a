// learnsched-cli: replays, on a fresh process, the actions a person performs
// in the window, and prints what the window would show. Scripted experiments
// are reproduced with it: the random source starts from the same state in
// every process (or from the state a `seed` step sets), so the same steps
// give the same texts (all but the two times).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/version.h"
#include "app/cli/driver_text.h"
#include "model/number_text.h"
#include "model/random_source.h"
#include "ui/form.h"

using namespace learnsched;

namespace {

const char* const kUsage = R"(usage: learnsched-cli STEP...

Replays the actions a person performs in the window, left to right, on a
freshly started program, and prints what the window would show.

Steps:
  set FIELD TEXT   replace the whole text of FIELD by TEXT and leave the field
                   (for los: the change rule runs with TEXT, then the exit
                   rule). FIELD: los lpokolen prodzicielska pmx1 pmx2 pmutacji
                   MaskEdit1 a1..a20 e1..e20
  setb J VALUE     store b of job J (0..19), VALUE a decimal number with a
                   point, rounded once to single precision
  setL J VALUE     the same for L
  preset K         choose range preset K (1..4) from the menu
  draw             click "losuj" (draw a random instance)
  seed S           set the random source's state to S (0..4294967295), as
                   the program's start sets it to 22695478
  load FILE        open an instance file (menu "Plik", "Otwórz instancję…")
  save FILE        save the instance to a file ("Zapisz instancję…")
  compute          click the first "Oblicz" (heuristic, genetic algorithm,
                   descent)
  enumerate        click the second "Oblicz" (complete enumeration)
  print            print every field as NAME=TEXT, one a line
  state            print the stored problem state, one item a line
  trace            print the last genetic run's convergence trace, one line a
                   generation: trace=G BEST MEAN WORST (nothing before a run)

Errors the window would show in a box print as "error: MESSAGE", reports of
the power function as "report: pow: DOMAIN error". Every field and message
stays on one line: in a printed text a backslash is written as \\, a line
feed as \n and a carriage return as \r.

Each step's lines are written as the step ends. SIGINT or SIGTERM ends the
program at the next check of a running command (or after the step that is
running), with the lines of the steps done so far written.

Exit code: 0 after all steps; 2 for a step that cannot be read (then no step
runs) and when no step is given; 1 when the output cannot be written
(reported on stderr), and after all steps when a load or a save failed (the
later steps still run, as in the window); 130 after SIGINT, 143 after
SIGTERM.

Example:
  learnsched-cli set MaskEdit1 6 enumerate print
)";

// Each kind has a branch in parseSteps that makes it and a case in main's switch that runs it. The
// switch has no default, so a new kind needs both.
enum class Kind { Set, SetB, SetL, Preset, Draw, Compute, Enumerate, Print, State, Seed, Trace, Load, Save };

// One parsed step, filled by parseSteps and carried out by main. The kind decides which members
// count: text holds the new field text or a file name, and index holds a job 0..19 for setb and
// setL but a preset 1..4 for preset. Members that a kind does not use keep their defaults.
struct Step {
    Kind kind;
    FieldId field{};
    std::string text;
    int index = 0;
    float value = 0;
    std::uint32_t seed = 0;
};

// Errors go to standard output, not stderr, so they stand in order among the lines of the step
// that caused them.
class PrintingSink final : public MessageSink {
public:
    void showError(const std::string& boxText) override { std::cout << "error: " << cli::oneLine(boxText) << '\n'; }
};

// Ends the program, so the readers below may use a checked value right after calling it. It is
// reached only while steps are being parsed, before the session exists.
[[noreturn]] void usageError(const std::string& why)
{
    std::cerr << "learnsched-cli: " << why << "\n\n" << kUsage;
    std::exit(2);
}

// The check matters beyond the message: main uses the result directly as a subscript of b and L.
int jobIndex(const std::string& t)
{
    const std::optional<int> j = cli::jobIndexOf(t);
    if (!j) usageError("job index must be 0..19: " + t);
    return *j;
}

float singleValue(const std::string& t)
{
    // Testing the shape first separates the two messages: "abc" is not a decimal number, while
    // "1e39" has the right shape and can fail below only by its range.
    if (!cli::isDecimalNumber(t)) usageError("not a decimal number: " + t);
    const std::optional<float> v = cli::singleValueOf(t);  // correctly rounded
    if (!v) usageError("out of single-precision range: " + t);
    return *v;
}

// Reads all the steps before main runs the first one, so an error in the last word leaves no file
// written and no result printed. Words are taken strictly from left to right through the index i,
// which the lambda next shares with the loop.
std::vector<Step> parseSteps(int argc, char** argv)
{
    std::vector<Step> steps;
    int i = 1;
    // Takes the following word whatever it looks like: in "set los draw" the word draw is the text
    // for los, not a step.
    auto next = [&](const char* what) -> std::string {
        if (i >= argc) usageError(std::string("missing ") + what);
        return argv[i++];
    };
    while (i < argc) {
        const std::string word = argv[i++];
        Step s{};
        if (word == "set") {
            s.kind = Kind::Set;
            const std::string name = next("field name after set");
            const int f = fieldByName(name);
            // The result is compared as a number before the cast, so anything below los is refused
            // and never becomes a FieldId in a step.
            if (f < static_cast<int>(FieldId::los)) usageError("no such field: " + name);
            s.field = static_cast<FieldId>(f);
            s.text = next("text after set FIELD");
        } else if (word == "setb" || word == "setL") {
            s.kind = word == "setb" ? Kind::SetB : Kind::SetL;
            // Index and value are read in separate statements because each call of next moves i
            // on; the job has to be taken first.
            s.index = jobIndex(next("job index"));
            s.value = singleValue(next("value"));
        } else if (word == "preset") {
            s.kind = Kind::Preset;
            const std::string k = next("preset number");
            // Exactly one character is accepted, so "04" and an empty text are refused; "3" gives
            // 3 by subtracting '0'.
            if (k.size() != 1 || k[0] < '1' || k[0] > '4') usageError("preset must be 1..4: " + k);
            s.index = k[0] - '0';
        } else if (word == "seed") {
            s.kind = Kind::Seed;
            const std::string t = next("state after seed");
            const std::optional<std::uint32_t> seed = cli::seedOf(t);
            if (!seed) usageError("seed must be a decimal integer 0..4294967295: " + t);
            s.seed = *seed;
        } else if (word == "trace") {
            s.kind = Kind::Trace;
        } else if (word == "load" || word == "save") {
            s.kind = word == "load" ? Kind::Load : Kind::Save;
            s.text = next("file name");
        } else if (word == "draw") {
            s.kind = Kind::Draw;
        } else if (word == "compute") {
            s.kind = Kind::Compute;
        } else if (word == "enumerate") {
            s.kind = Kind::Enumerate;
        } else if (word == "print") {
            s.kind = Kind::Print;
        } else if (word == "state") {
            s.kind = Kind::State;
        } else {
            usageError("unknown step: " + word);
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

// Puts a blank between values but none after the last, as in "a=1 2 3". An empty array prints just
// the name and the equals sign.
template <typename Array, typename Format>
void printArray(const char* name, const Array& values, Format format)
{
    std::cout << name << '=';
    for (std::size_t v = 0; v < values.size(); ++v) std::cout << (v ? " " : "") << format(values[v]);
    std::cout << '\n';
}

// Reads the stored problem, not the texts of the fields, so a value set by setb or setL shows
// here. Numbers are written without an explicit format, unlike the trace, which asks for a point.
void printState(const TForm1& form)
{
    const ProblemState& s = form.session().problem;
    const auto num = [](long double x) { return numberText(x); };
    const auto integer = [](std::int32_t i) { return integerText(i); };
    std::cout << "n=" << integerText(s.n) << '\n'
              << "populationSize=" << integerText(s.populationSize) << '\n'
              << "parentPoolSize=" << integerText(s.parentPoolSize) << '\n'
              << "generationCount=" << integerText(s.generationCount) << '\n'
              << "pmxStart=" << integerText(s.pmxStart) << '\n'
              << "pmxEnd=" << integerText(s.pmxEnd) << '\n'
              << "mutationThreshold=" << integerText(s.mutationThreshold) << '\n'
              << "aMax=" << integerText(s.aMax) << '\n'
              << "bMax=" << numberText(s.bMax) << '\n'
              << "eMax=" << integerText(s.eMax) << '\n'
              << "LMax=" << numberText(s.LMax) << '\n';
    // The preset is not read from the problem state but found from the form's check marks; 0 means
    // that none of the four is checked.
    int preset = 0;
    for (int p = 1; p <= 4; ++p)
        if (form.checked(p)) preset = p;
    std::cout << "preset=" << preset << '\n';
    printArray("a", s.a, num);
    printArray("b", s.b, num);
    printArray("e", s.e, integer);
    printArray("L", s.L, num);
    printArray("workSeq", s.workSeq, integer);
    printArray("bestSeq", s.bestSeq, integer);
    printArray("heuristicSeq", s.heuristicSeq, integer);
}

// A number as the program's number text, with a point.
std::string pointText(long double x) { return numberText(x, NumberFormat{'.'}); }

void printTrace(const TForm1& form)
{
    const auto run = form.lastRun();
    // Without a run there is nothing to dereference, and the step prints no line at all.
    if (!run) return;
    for (const TracePoint& p : run->result.genetic.trace)
        std::cout << "trace=" << p.generation << ' ' << pointText(p.best) << ' ' << pointText(p.mean) << ' '
                  << pointText(p.worst) << '\n';
}

// ------------------------------------------------------ signals and output

// The stop signal that came (SIGINT or SIGTERM), or 0.
volatile std::sig_atomic_t stopSignal = 0;

// A signal can arrive in the middle of any code, even of a write to std::cout, so the handler only
// stores the number. Flushing and exiting are left to endOfStep, in the normal flow of the
// program.
void onStopSignal(int signo) { stopSignal = signo; }

// SIGINT and SIGTERM end the program between steps, or a running command
// at its next check, so that every finished step's lines are written. A
// second signal ends it at once, as if none were caught. A write that the
// signal interrupts goes on (SA_RESTART), so it is not taken for a failed
// one.
void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts back the default action as the handler is entered, for that signal alone:
    // after one SIGINT the next SIGINT kills the process, while a first SIGTERM is still caught.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The commands' cancel hook: a stop signal cancels the running command.
class StopOnSignal final : public CommandHooks {
public:
    // Nothing sets stopSignal back to 0, so once a stop is requested every later call also answers
    // true.
    bool cancelRequested() override { return stopSignal != 0; }
};

// Writes out what the step printed. Ends the program when that fails (with
// exit code 1) or when a stop signal has come (128 + its number).
void endOfStep()
{
    // Cleared so that a value found after the flush comes from the flush. If the stream had
    // already failed during the step, errno may stay 0, and the message then gives no cause.
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        // Copied at once, since writing to std::cerr may change errno.
        const int cause = errno;
        std::cerr << "learnsched-cli: zapis wyników na standardowe wyjście nie powiódł się"
                  << (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string())
                  << ". Wyniki są niepełne: zwolnij miejsce na dysku albo skieruj wyjście do innego pliku.\n";
        std::exit(1);
    }
    // Tested after the write check, so lost output gives exit code 1 even when a signal has also
    // come. SIGINT is 2 and SIGTERM 15, which makes 130 and 143.
    if (stopSignal != 0) std::exit(128 + stopSignal);
}

}  // namespace

// Parses everything, then runs the steps in order on one session and one form, with endOfStep
// after each. What a step changes is therefore seen by the steps that follow it.
int main(int argc, char** argv)
{
    // A call without steps is an error, so the usage goes to stderr with code 2; asked for by
    // --help it goes to standard output with code 0.
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    // Recognised only as the sole argument. Among other words, --help is either the text some step
    // takes or an unknown step.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        endOfStep();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "learnsched-cli " << kVersion << '\n' << kVersionNotice;
        endOfStep();
        return 0;
    }
    // Parsing comes before the signal handlers are installed, so a signal during it still has its
    // default action.
    const std::vector<Step> steps = parseSteps(argc, argv);

    catchStopSignals();
    StopOnSignal hooks;
    PrintingSink sink;
    // The driver's session: the problem state and random stream of a freshly
    // started program, a point as decimal separator, reports printed.
    Session session;
    // Set before the form is made, so reports from any of its actions are printed. oneLine keeps a
    // report with line breaks on one line.
    session.powReporter = [](const std::string& text) { std::cout << "report: " << cli::oneLine(text) << '\n'; };
    // Declared after the session and the sink it is given, so it is destroyed before them.
    TForm1 form(session, sink);
    form.FormShow();
    bool fileFailed = false;
    for (const Step& s : steps) {
        switch (s.kind) {
        case Kind::Set:
            // A refused edit prints its error and skips the exit rule. The break leaves only the
            // switch: the step still ends through endOfStep, and the exit code is not affected.
            if (!form.userEdit(s.field, s.text)) {
                std::cout << "error: field " << fieldName(s.field) << " is disabled\n";
                break;
            }
            form.fieldExit(s.field);
            break;
        // Writes straight into the problem state, without the edit and exit rules that a set step
        // runs. The index was checked by jobIndex during parsing.
        case Kind::SetB: session.problem.b[s.index] = s.value; break;
        case Kind::SetL: session.problem.L[s.index] = s.value; break;
        case Kind::Preset: form.parClick(s.index); break;
        case Kind::Draw: form.losujClick(); break;
        // The hooks let a stop signal cancel the computation from within; endOfStep then writes
        // what was printed and exits with the signal's code.
        case Kind::Compute: form.Button1Click(&hooks); break;
        case Kind::Enumerate: form.Button2Click(&hooks); break;
        case Kind::Print:
            // Runs over the field numbers from 0, so it also prints any fields below los, which
            // set does not accept.
            for (int f = 0; f < kFieldCount; ++f)
                std::cout << fieldName(static_cast<FieldId>(f)) << '=' << cli::oneLine(form.text(static_cast<FieldId>(f)))
                          << '\n';
            break;
        case Kind::State: printState(form); break;
        case Kind::Seed: session.random.setState(s.seed); break;
        case Kind::Trace: printTrace(form); break;
        // The call stands to the left of ||, so it runs even after an earlier failure. With the
        // operands swapped, the first failed file would make every later load and save be skipped.
        case Kind::Load: fileFailed = !form.loadInstance(s.text) || fileFailed; break;
        case Kind::Save: fileFailed = !form.saveInstance(s.text) || fileFailed; break;
        }
        // Flushed after every step, so a long computation does not hold back the lines of the
        // steps before it.
        endOfStep();
    }
    // The session went on after a failed load or save, as the window's
    // does; a script still learns of it.
    return fileFailed ? 1 : 0;
}
