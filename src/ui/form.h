// The main window's behaviour without a toolkit: the text of every field,
// the enabled state of the job fields, the check marks of the range presets,
// and the handlers that the window's events run. The Qt window and the
// headless driver both drive this class, so they cannot disagree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/field_rules.h"
#include "model/instance.h"
#include "model/problem_state.h"
#include "solvers/commands.h"
#include "solvers/compute.h"

namespace learnsched {

// Every field with a text: the result fields first (same order as
// ResultField), then the parameter fields, the job-count field and the 40 job
// fields. This is also the order in which the driver prints them.
enum class FieldId : int {
    HCmax, wynikh, TimeClock, wynikAG, GCmax, wynik1, G2Cmax, wynik2, G3Cmax, wynik3, G4Cmax, wynik4,
    SGCmax, wynikhg, TimeClockPZ, PZCmax, wynikpz,
    los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji, MaskEdit1,
    a1,        // a1..a20 are a1 + 0..19
    e1 = a1 + kMaxJobs,  // e1..e20 are e1 + 0..19
};
inline constexpr int kFieldCount = static_cast<int>(FieldId::e1) + kMaxJobs;

// The result fields lead the window's field list in ResultField's order, so
// that fieldOf can map one onto the other.
constexpr bool resultFieldsLeadTheFieldList()
{
    constexpr std::pair<ResultField, FieldId> pairs[] = {
        {ResultField::HCmax, FieldId::HCmax},       {ResultField::wynikh, FieldId::wynikh},
        {ResultField::TimeClock, FieldId::TimeClock}, {ResultField::wynikAG, FieldId::wynikAG},
        {ResultField::GCmax, FieldId::GCmax},       {ResultField::wynik1, FieldId::wynik1},
        {ResultField::G2Cmax, FieldId::G2Cmax},     {ResultField::wynik2, FieldId::wynik2},
        {ResultField::G3Cmax, FieldId::G3Cmax},     {ResultField::wynik3, FieldId::wynik3},
        {ResultField::G4Cmax, FieldId::G4Cmax},     {ResultField::wynik4, FieldId::wynik4},
        {ResultField::SGCmax, FieldId::SGCmax},     {ResultField::wynikhg, FieldId::wynikhg},
        {ResultField::TimeClockPZ, FieldId::TimeClockPZ}, {ResultField::PZCmax, FieldId::PZCmax},
        {ResultField::wynikpz, FieldId::wynikpz},
    };
    if (std::size(pairs) != static_cast<std::size_t>(kResultFieldCount)) return false;
    for (std::size_t k = 0; k < std::size(pairs); ++k)
        if (static_cast<int>(pairs[k].first) != static_cast<int>(k) || static_cast<int>(pairs[k].second) != static_cast<int>(k))
            return false;
    return static_cast<int>(FieldId::los) == kResultFieldCount;
}
static_assert(resultFieldsLeadTheFieldList(), "FieldId must begin with the result fields in ResultField's order");
inline constexpr FieldId fieldOf(ResultField f) { return static_cast<FieldId>(static_cast<int>(f)); }
inline constexpr FieldId aField(int job) { return static_cast<FieldId>(static_cast<int>(FieldId::a1) + job); }
inline constexpr FieldId eField(int job) { return static_cast<FieldId>(static_cast<int>(FieldId::e1) + job); }
inline constexpr bool isJobField(FieldId f) { return f >= FieldId::a1 && static_cast<int>(f) < kFieldCount; }
// "los", "a7", "e20", "wynikpz", ...
std::string fieldName(FieldId f);
// The field of that name, or -1 when there is none.
int fieldByName(const std::string& name);

// The dash line the seven sequence labels show at start.
extern const char* const kDashLine;

// Where messages go. The window shows them in modal boxes; the driver
// prints them; tests collect them.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // An error that escaped a handler, as the box shows it (full stop
    // appended where the rule says).
    virtual void showError(const std::string& boxText) = 0;
    // "pow: DOMAIN error" / "pow: OVERFLOW error"; the computation waits
    // until this returns.
    virtual void showPowReport(const std::string& text) = 0;
};

// Told of every change the form makes to what a window shows: a text written
// by a rule or a command, the enabled state of a job field, a check mark.
// A compute command may run on another thread than the window's; its
// setText notifications then arrive on that thread.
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

class TForm1 {
public:
    explicit TForm1(MessageSink& sink);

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
    // "Zapisz instancję…": writes n and the first n jobs' stored values (not
    // the field texts where they differ). A failure shows its error.
    bool saveInstance(const std::string& path);

    // The last first compute command that ran to its end (its instance,
    // run parameters and results, the genetic run's trace included), or
    // null before the first. Replaced as that command ends.
    std::shared_ptr<const struct FinishedRun> lastRun() const;
    // The last complete enumeration that ran to its end, or null.
    std::shared_ptr<const struct FinishedEnumeration> lastEnumeration() const;

    // The table of the 40 job fields: entries 0..19 a1..a20, 20..39 e1..e20.
    const std::array<FieldId, 2 * kMaxJobs>& jobFields() const { return jobFields_; }
    void enableJobFields();

private:
    template <typename Fn> void handle(Fn&& rule);
    void setText(FieldId f, std::string text);
    void setEnabled(FieldId f, bool on);
    void setChecked(int preset, bool on);
    template <typename Command> void runCommand(Command&& command, CommandHooks* hooks);
    // The cut points stored and shown, pmx1 first.
    void setCutPoints(CutPoints c);
    // n stored, and what leaving the job-count field re-establishes with it:
    // the cut points (pmx2 shown first), the shared sequences and the
    // enabled job fields.
    void setJobCount(std::int32_t n);

    MessageSink& sink_;
    FormListener* listener_ = nullptr;
    std::array<std::string, kFieldCount> texts_;
    std::array<bool, kFieldCount> enabled_{};
    std::array<bool, 4> checks_{};
    std::array<FieldId, 2 * kMaxJobs> jobFields_{};
    mutable std::mutex lastMutex_;  // the command may end on another thread
    std::shared_ptr<const FinishedRun> lastRun_;
    std::shared_ptr<const FinishedEnumeration> lastEnumeration_;
};

}  // namespace learnsched
