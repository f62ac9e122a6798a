// The main window's behaviour without a toolkit: the text of every field,
// the enabled state of the job fields, the check marks of the range presets,
// and the handlers that the window's events run. The Qt window and the
// headless driver both drive this class, so they cannot disagree.
//
// The form works on a session (model/session.h) that whoever builds the
// form (the window, the driver, a test) builds and passes in: its problem
// state, random stream, clock, number format and power-function reporter.
//
// A compute command reads the problem state and the random stream and
// writes them back when it ends; in between it depends on nothing of the
// form's. So a command can be taken out as a CommandJob (its inputs by
// value), run on any thread by runCommandJob, and its results shown and its
// end applied on the form's thread: that is what the handlers
// Button1Click and Button2Click do on the calling thread, and what the Qt
// window does with the job on a worker thread of its own.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "model/field_rules.h"
#include "model/instance.h"
#include "model/problem_state.h"
#include "model/random_source.h"
#include "model/session.h"
#include "solvers/commands.h"
#include "solvers/compute.h"
#include "ui/fields.h"

namespace learnsched {

// Where the errors go that end a handler. The window shows them in modal
// boxes; the driver prints them; tests collect them. (The power function's
// reports go to the session's reporter.)
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // An error that escaped a handler, as the box shows it (full stop
    // appended where the rule says).
    virtual void showError(const std::string& boxText) = 0;
};

// Told of every change the form makes to what a window shows: a text written
// by a rule or a command, the enabled state of a job field, a check mark.
// Every notification comes on the thread that calls the form.
class FormListener {
public:
    virtual ~FormListener() = default;
    virtual void textChanged(FieldId field, const std::string& text) { (void)field, (void)text; }
    virtual void enabledChanged(FieldId jobField, bool enabled) { (void)jobField, (void)enabled; }
    virtual void checkChanged(int preset, bool checked) { (void)preset, (void)checked; }
};

// Progress and cancellation of a compute command (the window's progress
// dialog); the driver and tests run without.
class CommandHooks {
public:
    virtual ~CommandHooks() = default;
    virtual void progress(Phase phase, std::int64_t done, std::int64_t total) { (void)phase, (void)done, (void)total; }
    virtual bool cancelRequested() { return false; }
};

// The box text for an error message: a full stop is appended when the last
// character comes after the full stop in character order.
std::string errorBoxText(const std::string& message);

// The box text of an error that ended a handler or a command: its message
// as errorBoxText gives it, "Out of memory." when the memory ran out, an
// empty text for anything that is not an exception of the library. Nothing
// for a cancelled command, which the user asked for.
std::optional<std::string> errorBoxTextOf(std::exception_ptr error);

// A first compute command that ran to its end: what it ran on and what it
// found.
struct FinishedRun {
    Instance instance;
    RunParameters parameters;
    ComputeResult result;
};

struct FinishedEnumeration {
    Instance instance;
    EnumerationResult result;
};

// A compute command's inputs, by value: the problem state (instance, run
// parameters, shared sequences), the random stream and the clock that
// times it.
struct CommandJob {
    enum class Command { Compute, Enumerate };
    Command command = Command::Compute;
    ProblemState problem;
    RandomStream random;
    MillisecondClock clock;
};

// A method's result, handed back while the command runs.
using CommandPart = std::variant<HeuristicResult, GeneticReport, DescentResult, EnumerationResult>;

// How a command ended: the problem state and the random stream as it left
// them (also when it ended early), its result when it ran to its end, the
// box text of the error that ended it.
struct CommandEnd {
    CommandJob job;
    std::optional<ComputeResult> computed;
    std::optional<EnumerationResult> enumerated;
    std::optional<std::string> error;
};

// Runs the job on the calling thread: each method's result goes to `out` as
// it is found (its CommandPart), and whatever ends the command early is
// caught into the end.
CommandEnd runCommandJob(CommandJob job, CommandOutput& out);

class TForm1 {
public:
    // Both must outlive the form.
    TForm1(Session& session, MessageSink& sink);

    Session& session() { return session_; }
    const Session& session() const { return session_; }

    void setListener(FormListener* listener) { listener_ = listener; }

    // What the window shows.
    const std::string& text(FieldId f) const { return texts_[static_cast<int>(f)]; }
    bool enabled(FieldId jobField) const;
    bool checked(int preset) const { return checks_[preset - 1]; }  // preset 1..4
    // The user's edit of a field's text. Runs no rule, except that an edit of
    // `los` runs losChange. Refused (returns false) for a disabled job field.
    bool userEdit(FieldId f, const std::string& text);

    // Handlers. Each one that fails shows its error through the sink and
    // keeps what it stored before the failure.
    void FormShow();
    void losChange();
    void losExit();
    void lpokolenExit();
    void prodzicielskaExit();
    void pmx1Exit();
    void pmx2Exit();
    void pmutacjiExit();
    void MaskEdit1Exit();
    void jobFieldExit(FieldId jobField);  // a1Exit..a20Exit, e1Exit..e20Exit
    // The exit rule of whichever field this is (no-op for result fields).
    void fieldExit(FieldId f);
    // The compute commands, run to their end on the calling thread: the job,
    // its parts shown as they are found, then its end.
    void Button1Click(CommandHooks* hooks = nullptr);
    void Button2Click(CommandHooks* hooks = nullptr);
    void losujClick();
    void par1Click();
    void par2Click();
    void par3Click();
    void par4Click();
    void parClick(int preset);  // 1..4
    // Ends the process at once with exit code 0.
    [[noreturn]] void koniec1Click();

    // "Otwórz instancję…": reads the file, then sets n as the job-count field
    // does (its text, the cut points, the sequences, the enabled fields),
    // stores the first n jobs' a, b, e, L and writes the a and e fields'
    // texts as the generator does; jobs above n keep their values. A file
    // that cannot be read or is refused shows its error and changes
    // nothing. Returns whether the instance was loaded.
    bool loadInstance(const std::string& path);
    // The same with an instance already read (the results browser's, from
    // a store).
    bool loadInstance(const Instance& jobs);
    // "Zapisz instancję…": writes n and the first n jobs' stored values (not
    // the field texts where they differ). A failure shows its error.
    bool saveInstance(const std::string& path);

    // The last first compute command that ran to its end (its instance,
    // run parameters and results, the genetic run's trace included), or
    // null before the first. Replaced as that command ends.
    std::shared_ptr<const struct FinishedRun> lastRun() const;
    // The last complete enumeration that ran to its end, or null.
    std::shared_ptr<const struct FinishedEnumeration> lastEnumeration() const;

    // A command's three pieces. commandJob copies what the command reads;
    // showPart writes a method's result into its fields (in the session's
    // number format of now); endCommand takes back the problem state and
    // the random stream, keeps the result as lastRun or lastEnumeration and
    // shows the error that ended the command. Between commandJob and
    // endCommand nothing else may change the problem state or draw.
    CommandJob commandJob(CommandJob::Command command) const;
    void showPart(const CommandPart& part);
    void endCommand(CommandEnd end);

    // The table of the 40 job fields: entries 0..19 a1..a20, 20..39 e1..e20.
    const std::array<FieldId, 2 * kMaxJobs>& jobFields() const { return jobFields_; }
    void enableJobFields();

private:
    ProblemState& problem() { return session_.problem; }
    const ProblemState& problem() const { return session_.problem; }
    template <typename Fn> void handle(Fn&& rule);
    void setText(FieldId f, std::string text);
    void setEnabled(FieldId f, bool on);
    void setChecked(int preset, bool on);
    void runCommand(CommandJob::Command command, CommandHooks* hooks);
    // The cut points stored and shown, pmx1 first.
    void setCutPoints(CutPoints c);
    // n stored, and what leaving the job-count field re-establishes with it:
    // the cut points (pmx2 shown first), the shared sequences and the
    // enabled job fields.
    void setJobCount(std::int32_t n);
    // A read instance into n and the job fields (see loadInstance).
    void showInstance(const Instance& jobs);

    Session& session_;
    MessageSink& sink_;
    FormListener* listener_ = nullptr;
    std::array<std::string, kFieldCount> texts_;
    std::array<bool, kFieldCount> enabled_{};
    std::array<bool, 4> checks_{};
    std::array<FieldId, 2 * kMaxJobs> jobFields_{};
    std::shared_ptr<const FinishedRun> lastRun_;
    std::shared_ptr<const FinishedEnumeration> lastEnumeration_;
};

}  // namespace learnsched
