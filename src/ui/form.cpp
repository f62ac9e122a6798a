/*
 * Keeps the texts, enabled states and check marks of the window in step with the session's problem
 * state. Field rules parse a text, store the value and write a corrected text back where the value
 * is refused; they run inside handle, which turns an exception into a box. A compute command
 * instead works on a copy of the state: commandJob takes it, runCommandJob computes on it and
 * hands partial results to showPart, and endCommand puts the changed copy back. FormShow has to
 * run before anything that goes through jobFields_.
 */
#include "ui/form.h"

#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "model/field_rules.h"
#include "model/float_errors.h"
#include "model/instance_file.h"
#include "model/number_text.h"
#include "model/random_source.h"
#include "ui/result_texts.h"

namespace learnsched {

namespace {

// Shows a command's results in the form as they are found; its reports go
// to the session's reporter, its progress and cancellation to the hooks.
class FormOutput final : public CommandOutput {
public:
    FormOutput(TForm1& form, CommandHooks* hooks) : form_(form), hooks_(hooks) {}
    void heuristicFound(const HeuristicResult& r) override { form_.showPart(r); }
    void geneticFound(const GeneticReport& r) override { form_.showPart(r); }
    void descentFound(const DescentResult& r) override { form_.showPart(r); }
    void enumerationFound(const EnumerationResult& r) override { form_.showPart(r); }
    void powReport(const std::string& text) override
    {
        // Looked up again for every report, so a reporter exchanged during a command takes effect
        // at once; an empty one drops the text.
        if (const PowReporter& report = form_.session().powReporter) report(text);
    }
    void progress(Phase phase, std::int64_t done, std::int64_t total) override
    {
        if (hooks_) hooks_->progress(phase, done, total);
    }
    // Without hooks the answer is always false, so such a command is never cancelled from here.
    bool cancelRequested() override { return hooks_ && hooks_->cancelRequested(); }

private:
    TForm1& form_;
    CommandHooks* hooks_;
};

}  // namespace

TForm1::TForm1(Session& session, MessageSink& sink) : session_(session), sink_(sink)
{
    // The table covers the 24 fields before a1; the job fields start with empty texts. The texts
    // go straight into texts_, so no listener is told and the change rule of los does not run: the
    // problem state keeps what the session brought.
    const std::pair<FieldId, const char*> start[] = {
        {FieldId::HCmax, "HCmax"},         {FieldId::wynikh, kDashLine},     {FieldId::TimeClock, "TimeClock"},
        {FieldId::wynikAG, "wynikAG"},     {FieldId::GCmax, "GCmax"},        {FieldId::wynik1, kDashLine},
        {FieldId::G2Cmax, "G2Cmax"},       {FieldId::wynik2, kDashLine},     {FieldId::G3Cmax, "GpulaCmax"},
        {FieldId::wynik3, kDashLine},      {FieldId::G4Cmax, "GlastCmax"},   {FieldId::wynik4, kDashLine},
        {FieldId::SGCmax, "SGCmax"},       {FieldId::wynikhg, kDashLine},    {FieldId::TimeClockPZ, "TimeClockPZ"},
        {FieldId::PZCmax, "PZCmax"},       {FieldId::wynikpz, kDashLine},    {FieldId::los, "5000"},
        {FieldId::lpokolen, "20"},         {FieldId::prodzicielska, "1000"}, {FieldId::pmx1, "4"},
        {FieldId::pmx2, "6"},              {FieldId::pmutacji, "10"},        {FieldId::MaskEdit1, "10"},
    };
    for (const auto& [f, t] : start) texts_[static_cast<int>(f)] = t;
    enabled_.fill(true);  // the layout enables every field; FormShow greys the unused jobs
}

bool TForm1::enabled(FieldId f) const { return enabled_[static_cast<int>(f)]; }

// The application's default error display: an error that escapes a handler
// ends it, keeps whatever it stored before, and is shown in a box.
template <typename Fn>
void TForm1::handle(Fn&& rule)
{
    try {
        rule();
    } catch (...) {
        if (const std::optional<std::string> text = errorBoxTextOf(std::current_exception())) sink_.showError(*text);
    }
}

std::string errorBoxText(const std::string& message)
{
    // The comparison is by byte value, with '.' at 46: a message ending in 'd' (100) or '?' (63)
    // gets a full stop, one ending in '!' (33) or ')' (41) does not. The cast makes bytes from 128
    // up count as large where char is signed, so a message ending in a non-ASCII letter gets its
    // stop too.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

// The handlers are tried in order, so the special cases must stand before the general one:
// std::bad_alloc is itself a std::exception and would otherwise show its own what() text.
std::optional<std::string> errorBoxTextOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CommandCancelled&) {
        return std::nullopt;  // the user asked for it: nothing to show
    } catch (const std::bad_alloc&) {
        return errorBoxText("Out of memory");
    } catch (const std::exception& e) {
        return errorBoxText(e.what());
    } catch (...) {
        return std::string();  // as the application's last resort shows it
    }
}

void TForm1::setText(FieldId f, std::string text)
{
    // The text is stored and announced before los is parsed. If the parse throws, the new text
    // stays visible while populationSize keeps its old value.
    texts_[static_cast<int>(f)] = std::move(text);
    if (listener_) listener_->textChanged(f, texts_[static_cast<int>(f)]);
    // A program write of `los` fires its change rule like any edit.
    if (f == FieldId::los) problem().populationSize = parseInteger(texts_[static_cast<int>(f)]);
}

void TForm1::setEnabled(FieldId f, bool on)
{
    enabled_[static_cast<int>(f)] = on;
    if (listener_) listener_->enabledChanged(f, on);
}

void TForm1::setChecked(int preset, bool on)
{
    checks_[preset - 1] = on;
    if (listener_) listener_->checkChanged(preset, on);
}

// The listener is not told, since the text came from the window in the first place. An edit of los
// that cannot be parsed shows its error through losChange, yet the text is kept and the result is
// still true.
bool TForm1::userEdit(FieldId f, const std::string& text)
{
    if (isJobField(f) && !enabled(f)) return false;
    texts_[static_cast<int>(f)] = text;
    if (f == FieldId::los) losChange();
    return true;
}

void TForm1::FormShow()
{
    handle([&] {
        setChecked(1, true);
        setChecked(2, false);
        setChecked(3, false);
        // Until this loop has run, every entry of jobFields_ is id 0, which is HCmax; drawing or
        // loading jobs before it would write their texts into that field.
        for (int i = 0; i < kMaxJobs; ++i) {
            jobFields_[i] = aField(i);
            jobFields_[i + kMaxJobs] = eField(i);
        }
        enableJobFields();
    });
}

// With n = 10 the first loop greys jobs 19 down to 10 and the second enables 0 to 9, an a and an e
// field each time. n must lie in 0..20, because it bounds the index into jobFields_.
void TForm1::enableJobFields()
{
    for (int i = kMaxJobs - 1; i >= problem().n; --i) {
        setEnabled(jobFields_[i], false);
        setEnabled(jobFields_[i + kMaxJobs], false);
    }
    for (int i = 0; i < problem().n; ++i) {
        setEnabled(jobFields_[i], true);
        setEnabled(jobFields_[i + kMaxJobs], true);
    }
}

void TForm1::losChange()
{
    handle([&] { problem().populationSize = parseInteger(text(FieldId::los)); });
}

void TForm1::losExit()
{
    handle([&] {
        const std::int32_t v = parseInteger(text(FieldId::los));
        // Stored before the check, so a refused value is briefly the population size until the
        // reset replaces it. When parseInteger throws, neither the stored value nor the text
        // changes.
        problem().populationSize = v;
        if (!populationAccepted(v)) {
            setText(FieldId::los, integerText(kPopulationReset));
            problem().populationSize = kPopulationReset;
        }
    });
}

void TForm1::lpokolenExit()
{
    handle([&] {
        const std::int32_t v = parseInteger(text(FieldId::lpokolen));
        problem().generationCount = v;
        if (!generationsAccepted(v)) {
            setText(FieldId::lpokolen, integerText(kGenerationsReset));
            problem().generationCount = kGenerationsReset;
        }
    });
}

void TForm1::prodzicielskaExit()
{
    handle([&] {
        const std::int32_t v = parseInteger(text(FieldId::prodzicielska));
        problem().parentPoolSize = v;
        // The limit depends on the population size stored at this moment. A later change of los
        // does not run this rule again, so the pool is checked only when its own field is left.
        if (!parentPoolAccepted(v, problem().populationSize)) {
            const std::int32_t reset = parentPoolReset(problem().populationSize);
            setText(FieldId::prodzicielska, integerText(reset));
            problem().parentPoolSize = reset;
        }
    });
}

void TForm1::pmx1Exit()
{
    handle([&] {
        const std::int32_t v = parseInteger(text(FieldId::pmx1));
        // The new start is tested against the end still stored from before, and only then is the
        // end moved. An accepted 3 stores the cut points 3 and 5, whatever the end was.
        if (cutStartAccepted(v, problem().pmxEnd, problem().n)) {
            problem().pmxStart = v;
            problem().pmxEnd = v + 2;
            setText(FieldId::pmx2, integerText(problem().pmxEnd));
        } else {
            setCutPoints(jobCountCutPoints(problem().n));
        }
    });
}

void TForm1::pmx2Exit()
{
    handle([&] {
        const std::int32_t v = parseInteger(text(FieldId::pmx2));
        // Mirror image of pmx1Exit: the end is tested against the old start, then pulls the start
        // along, so an accepted 7 stores 5 and 7. A refusal falls back to the job count's cut
        // points and writes pmx2 before pmx1, the reverse of setCutPoints, which a listener can
        // observe.
        if (cutEndAccepted(v, problem().pmxStart, problem().n)) {
            problem().pmxEnd = v;
            problem().pmxStart = v - 2;
            setText(FieldId::pmx1, integerText(problem().pmxStart));
        } else {
            const CutPoints c = jobCountCutPoints(problem().n);
            problem().pmxStart = c.start;
            problem().pmxEnd = c.end;
            setText(FieldId::pmx2, integerText(c.end));
            setText(FieldId::pmx1, integerText(c.start));
        }
    });
}

void TForm1::pmutacjiExit()
{
    handle([&] { problem().mutationThreshold = parseInteger(text(FieldId::pmutacji)); });
}

void TForm1::MaskEdit1Exit()
{
    handle([&] {
        // An exception from this parse leaves the handler at once, so in that case setJobCount is
        // not reached and cut points, sequences and enabled fields stay as they are.
        const std::int32_t v = parseInteger(text(FieldId::MaskEdit1));
        if (jobCountAccepted(v))
            problem().n = v;
        else
            setText(FieldId::MaskEdit1, "10");  // the job count itself stays as it was
        // Leaving the field always re-establishes the cut points and the
        // shared sequences, even when the value was refused.
        setJobCount(problem().n);
    });
}

void TForm1::setCutPoints(CutPoints c)
{
    problem().pmxStart = c.start;
    problem().pmxEnd = c.end;
    setText(FieldId::pmx1, integerText(c.start));
    setText(FieldId::pmx2, integerText(c.end));
}

void TForm1::setJobCount(std::int32_t n)
{
    // n has to be stored first, because resetSequences is handed the problem state and
    // enableJobFields reads the count from it.
    problem().n = n;
    const CutPoints c = jobCountCutPoints(n);
    problem().pmxStart = c.start;
    problem().pmxEnd = c.end;
    setText(FieldId::pmx2, integerText(c.end));
    setText(FieldId::pmx1, integerText(c.start));
    resetSequences(problem());
    enableJobFields();
}

void TForm1::jobFieldExit(FieldId f)
{
    if (!isJobField(f)) return;
    handle([&] {
        const bool isA = f < FieldId::e1;
        // The distance from the first field of the group is the 0-based job: e7 is id 50, and 50 -
        // 44 gives job 6.
        const int job = static_cast<int>(f) - static_cast<int>(isA ? FieldId::a1 : FieldId::e1);
        // A reference to the stored text, not a copy: setText on this field replaces what t shows,
        // so t must be read before such a call.
        const std::string& t = text(f);
        if (isA) {
            const long double v = parseFloat(t, session_.format);
            if (baseTimeAccepted(v))
                problem().a[job] = singleForField(v, t);
            else
                setText(f, "100");  // the stored a stays as it was
        } else {
            const std::int32_t v = parseInteger(t);
            if (experienceAccepted(v))
                problem().e[job] = v;
            else
                setText(f, "EE");  // the stored e stays as it was
        }
    });
}

void TForm1::fieldExit(FieldId f)
{
    switch (f) {
    case FieldId::los: losExit(); break;
    case FieldId::lpokolen: lpokolenExit(); break;
    case FieldId::prodzicielska: prodzicielskaExit(); break;
    case FieldId::pmx1: pmx1Exit(); break;
    case FieldId::pmx2: pmx2Exit(); break;
    case FieldId::pmutacji: pmutacjiExit(); break;
    case FieldId::MaskEdit1: MaskEdit1Exit(); break;
    // Result fields end up here as well; jobFieldExit returns at once for them.
    default: jobFieldExit(f); break;
    }
}

// The job is a private copy which the command changes in place. Because it is moved into the end
// after the try block, the caller receives the state and random stream as far as they got, even
// after an error or a cancellation; in both cases computed and enumerated stay empty, and only a
// cancellation leaves error empty too.
CommandEnd runCommandJob(CommandJob job, CommandOutput& out)
{
    CommandEnd end;
    try {
        if (job.command == CommandJob::Command::Compute)
            end.computed = computeOn(job.problem, job.random, job.clock, out);
        else
            end.enumerated = enumerationOn(job.problem, job.clock, out);
    } catch (...) {
        end.error = errorBoxTextOf(std::current_exception());
    }
    end.job = std::move(job);
    return end;
}

CommandJob TForm1::commandJob(CommandJob::Command command) const
{
    return CommandJob{command, session_.problem, session_.random, session_.clock};
}

void TForm1::showPart(const CommandPart& part)
{
    const int n = problem().n;
    const NumberFormat format = session_.format;
    const FieldTexts texts = std::visit(
        [n, format](const auto& result) {
            using Result = std::decay_t<decltype(result)>;
            // The branch is chosen at compile time, so each result type is compiled only against
            // its own text function. All four must return the same type, since the lambda has a
            // single deduced return type.
            if constexpr (std::is_same_v<Result, HeuristicResult>) return heuristicTexts(result, n, format);
            else if constexpr (std::is_same_v<Result, GeneticReport>) return geneticTexts(result, n, format);
            else if constexpr (std::is_same_v<Result, DescentResult>) return descentTexts(result, n, format);
            else return enumerationTexts(result, n, format);
        },
        part);
    for (const auto& [field, text] : texts) setText(field, text);
}

void TForm1::endCommand(CommandEnd end)
{
    // The state goes back first because instanceOf and runParametersOf below read it. The whole
    // ProblemState is overwritten, so a field rule that ran since commandJob would lose its stored
    // value here.
    problem() = end.job.problem;
    session_.random = end.job.random;
    // A new object is made for each finished command instead of changing the old one, so whoever
    // still holds an earlier lastRun keeps it intact. A command that ended early leaves the
    // previous run in place.
    if (end.computed)
        lastRun_ = std::make_shared<const FinishedRun>(
            FinishedRun{instanceOf(problem()), runParametersOf(problem()), std::move(*end.computed)});
    if (end.enumerated)
        lastEnumeration_ =
            std::make_shared<const FinishedEnumeration>(FinishedEnumeration{instanceOf(problem()), *end.enumerated});
    // Shown last, so that state and results are already settled while the box is open.
    if (end.error) sink_.showError(*end.error);
}

void TForm1::runCommand(CommandJob::Command command, CommandHooks* hooks)
{
    FormOutput out(*this, hooks);
    // The parts reach the form's fields during runCommandJob, before the problem state is written
    // back; showPart can use the form's n because the command does not return control to the
    // window's rules in between, unless a hook does.
    endCommand(runCommandJob(commandJob(command), out));
}

void TForm1::Button1Click(CommandHooks* hooks) { runCommand(CommandJob::Command::Compute, hooks); }

void TForm1::Button2Click(CommandHooks* hooks) { runCommand(CommandJob::Command::Enumerate, hooks); }

std::shared_ptr<const FinishedRun> TForm1::lastRun() const { return lastRun_; }

std::shared_ptr<const FinishedEnumeration> TForm1::lastEnumeration() const { return lastEnumeration_; }

bool TForm1::loadInstance(const std::string& path)
{
    bool loaded = false;
    handle([&] {
        // The whole file is read and checked before anything changes.
        showInstance(readInstanceFile(path));
        loaded = true;
    });
    return loaded;
}

bool TForm1::loadInstance(const Instance& jobs)
{
    bool loaded = false;
    handle([&] {
        showInstance(jobs);
        loaded = true;
    });
    return loaded;
}

void TForm1::showInstance(const Instance& file)
{
    ProblemState& s = problem();
    // As the job-count field sets n: its text, the cut points, the shared
    // sequences and the enabled job fields.
    s.n = file.n;
    setText(FieldId::MaskEdit1, integerText(s.n));
    setJobCount(s.n);
    // As the generator writes the jobs: values stored, then the e and a
    // fields' texts; no exit rule runs.
    for (int i = 0; i < s.n; ++i) {
        // b and L have no field in the window and are only stored; a and e are also shown, with
        // the texts made from the stored values.
        s.a[i] = file.a[i];
        s.b[i] = file.b[i];
        s.e[i] = file.e[i];
        s.L[i] = file.L[i];
        setText(jobFields_[i + kMaxJobs], integerText(s.e[i]));
        setText(jobFields_[i], numberText(s.a[i], session_.format));
    }
}

bool TForm1::saveInstance(const std::string& path)
{
    bool saved = false;
    handle([&] {
        writeInstanceFile(path, instanceOf(problem()));
        // Reached only when the write did not throw, so a failure caught by handle returns false.
        saved = true;
    });
    return saved;
}

void TForm1::losujClick()
{
    handle([&] {
        ProblemState& s = problem();
        for (int i = 0; i < s.n; ++i) {
            // One draw per job in ascending order advances the session's random stream, so the
            // order of the loop decides which job gets which values. Jobs from n up keep theirs.
            const DrawnJob job = drawJob(session_.random, s.aMax, s.bMax, s.eMax, s.LMax);
            s.a[i] = job.a, s.b[i] = job.b, s.e[i] = job.e, s.L[i] = job.L;
            // Program writes: no exit rule runs, so a drawn 0 or 100 stays stored.
            setText(jobFields_[i + kMaxJobs], integerText(s.e[i]));
            setText(jobFields_[i], numberText(s.a[i], session_.format));
        }
    });
}

void TForm1::parClick(int preset)
{
    if (preset < 1 || preset > kPresetCount) return;
    // Visits every preset, which leaves exactly one mark set. Only the ranges change below; the
    // jobs keep their values until losujClick draws with them.
    for (int p = 1; p <= kPresetCount; ++p) setChecked(p, p == preset);
    const GeneratorRanges r = rangesOfPreset(preset);
    problem().aMax = r.aMax;
    problem().bMax = r.bMax;
    problem().eMax = r.eMax;
    problem().LMax = r.LMax;
}

void TForm1::par1Click() { parClick(1); }
void TForm1::par2Click() { parClick(2); }
void TForm1::par3Click() { parClick(3); }
void TForm1::par4Click() { parClick(4); }

// std::exit runs the destructors of static objects but not those of local objects still on the
// stack, so nothing that relies on a caller's cleanup happens after this.
void TForm1::koniec1Click() { std::exit(0); }

}  // namespace learnsched
