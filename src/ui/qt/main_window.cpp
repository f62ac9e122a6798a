#include "ui/qt/main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>

#include "model/number_text.h"
#include "ui/qt/chart_windows.h"
#include "ui/qt/command_runner.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/progress_dialog.h"
#include "ui/qt/results_browser.h"
#include "ui/qt/text.h"

namespace learnsched::qt {

namespace {

// Whether the whole text fits into the line edit's visible area.
bool textFits(const QLineEdit* e, const QString& text)
{
    QStyleOptionFrame option;
    option.initFrom(e);
    option.rect = e->rect();
    option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
    QRect visible = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
    visible = visible.marginsRemoved(e->textMargins());
    // The line edit keeps two pixels on either side of its text.
    return QFontMetrics(e->font()).horizontalAdvance(text) <= visible.width() - 4;
}

// A field shows its text from the first character, and the whole text as
// its tooltip where it does not fit.
void showFromStart(QLineEdit* e)
{
    e->setCursorPosition(0);
    e->setToolTip(textFits(e, e->text()) ? QString() : e->text());
}

}  // namespace

class MainWindow::WindowSink final : public MessageSink {
public:
    explicit WindowSink(MainWindow& w) : w_(w) {}
    void showError(const std::string& boxText) override { w_.showBox(applicationTitle(), q(boxText), true); }

private:
    MainWindow& w_;
};

MainWindow::MainWindow(MessageBoxes& boxes, QWidget* parent)
    : QMainWindow(parent),
      boxes_(boxes),
      sink_(std::make_unique<WindowSink>(*this)),
      form_(session_, *sink_),
      w_(buildWindowLayout(*this)),
      runner_(std::make_unique<CommandRunner>())
{
    exitProcess_ = [this] { form_.koniec1Click(); };
    session_.powReporter = [this](const std::string& text) { showBox(executableFileName(), q(text), false); };
    charts_ = new ChartWindows(*this);
    menuBar()->insertMenu(w_.info, charts_->menu());  // "Widok", before "Info"
    connectWidgets();
    syncFromForm();
    form_.setListener(this);

    progress_ = new CommandProgressDialog(this);
    connect(progress_, &CommandProgressDialog::cancelRequested, this, &MainWindow::cancelCommand);
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(250);
    connect(&showTimer_, &QTimer::timeout, this, &MainWindow::showProgressDialog);
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &MainWindow::updateProgress);
    connect(runner_.get(), &CommandRunner::partFound, this, [this](const CommandPart& part) { form_.showPart(part); });
    connect(runner_.get(), &CommandRunner::progressed, this, [this](const CommandRunner::Progress& p) {
        progressReported_ = p.reported, progressPhase_ = p.phase, progressDone_ = p.done, progressTotal_ = p.total;
    });
    connect(runner_.get(), &CommandRunner::powReportRequested, this,
            [this](const QString& text) { session_.powReporter(text.toStdString()); });
    connect(runner_.get(), &CommandRunner::ended, this, [this](const CommandEnd& end) { form_.endCommand(end); });
    connect(runner_.get(), &CommandRunner::finished, this, &MainWindow::finishCommand);

    // While a command runs, input is dropped where it reaches the window:
    // its QWindow (see showEvent), its controls (connectWidgets), its menu
    // bar and its actions' shortcuts.
    menuBar()->installEventFilter(this);
    for (QAction* a : findChildren<QAction*>()) a->installEventFilter(this);

    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &MainWindow::onFocusChanged);
    applyLocale();
}

MainWindow::~MainWindow()
{
    for (const QPointer<ResultsBrowser>& browser : browsers_) delete browser.data();
    // The application outlives the window: no focus change may reach the
    // half-destroyed window (the widgets going away move the focus).
    disconnect(focusConnection_);
    // A box the command waits for is answered without being shown, and
    // nothing it still had to hand back arrives.
    runner_->stop();
    form_.setListener(nullptr);
}

void MainWindow::connectWidgets()
{
    for (int i = 0; i < kFieldCount; ++i) {
        auto* e = qobject_cast<QLineEdit*>(w_.controls[i]);
        if (!e) continue;
        const auto field = static_cast<FieldId>(i);
        connect(e, &QLineEdit::textEdited, this, [this, e, field](const QString& text) {
            if (e == focusedByProgram_) focusedByProgram_ = nullptr;  // the user typed in it
            form_.userEdit(field, text.toStdString());
        });
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) {
            e->setToolTip(textFits(e, text) ? QString() : text);
        });
        e->installEventFilter(this);
    }
    for (QPushButton* b : {w_.button1, w_.button2, w_.losuj}) b->installEventFilter(this);
    connect(w_.button1, &QPushButton::clicked, this, [this] { startCommand(1); });
    connect(w_.button2, &QPushButton::clicked, this, [this] { startCommand(2); });
    connect(w_.losuj, &QPushButton::clicked, this, [this] { form_.losujClick(); });
    connect(w_.koniec, &QAction::triggered, this, [this] { exitProcess_(); });
    // Menu items move no focus, so no field rule runs before opening a file
    // (which rewrites the fields anyway). Saving first applies the rule of
    // the field being edited, so that the file holds what the fields show.
    const QString filter = QStringLiteral("Instancje (*.txt);;Wszystkie pliki (*)");
    connect(w_.openInstance, &QAction::triggered, this, [this, filter] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz instancję"), instanceFolder_, filter);
        if (!path.isEmpty()) openInstanceFile(path);
    });
    connect(w_.saveInstance, &QAction::triggered, this, [this, filter] {
        if (!applyPendingFieldRule()) return;
        auto* dialog = new QFileDialog(this, QStringLiteral("Zapisz instancję"), instanceFolder_, filter);
        dialog->setObjectName(QStringLiteral("zapiszInstancjeDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // A name without a suffix gets ".txt" while the instances' filter
        // is chosen; with "Wszystkie pliki" it stays as typed.
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& chosen) {
            dialog->setDefaultSuffix(chosen.contains(QStringLiteral("*.txt")) ? QStringLiteral("txt") : QString());
        });
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { saveInstanceFile(path); });
        dialog->open();
    });
    connect(w_.openResults, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Otwórz wyniki eksperymentu"), resultsFolder_,
            QStringLiteral("Bazy wyników (*.sqlite *.db);;Wszystkie pliki (*)"));
        if (!path.isEmpty()) openResultsFile(path);
    });
    for (int p = 1; p <= 4; ++p) {
        connect(w_.presets[p - 1], &QAction::triggered, this, [this, p] {
            form_.parClick(p);
            // The menu toggled the item itself; the form has the last word.
            for (int i = 1; i <= 4; ++i) w_.presets[i - 1]->setChecked(form_.checked(i));
        });
    }
}

// ---------------------------------------------------------------- form state

QLineEdit* MainWindow::edit(FieldId field) const { return qobject_cast<QLineEdit*>(control(field)); }

QString MainWindow::shownText(FieldId field) const
{
    QWidget* w = control(field);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

QLabel* MainWindow::jobCaption(FieldId jobField) const
{
    if (!isJobField(jobField)) return nullptr;
    return w_.jobCaptions[static_cast<int>(jobField) - static_cast<int>(FieldId::a1)];
}

void MainWindow::applyText(FieldId field, const QString& text)
{
    QWidget* w = control(field);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);  // a program write: emits no textEdited, so no rule runs
        showFromStart(e);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    }
}

void MainWindow::syncFromForm()
{
    for (int i = 0; i < kFieldCount; ++i) applyText(static_cast<FieldId>(i), q(form_.text(static_cast<FieldId>(i))));
    for (int j = 0; j < kMaxJobs; ++j)
        for (FieldId f : {aField(j), eField(j)}) {
            control(f)->setEnabled(form_.enabled(f));
            jobCaption(f)->setEnabled(form_.enabled(f));
        }
    for (int p = 1; p <= 4; ++p) w_.presets[p - 1]->setChecked(form_.checked(p));
}

void MainWindow::textChanged(FieldId field, const std::string& text) { applyText(field, q(text)); }

void MainWindow::enabledChanged(FieldId jobField, bool enabled)
{
    control(jobField)->setEnabled(enabled);
    if (QLabel* c = jobCaption(jobField)) c->setEnabled(enabled);
}

void MainWindow::checkChanged(int preset, bool checked) { w_.presets[preset - 1]->setChecked(checked); }

// ---------------------------------------------------------------- focus and input

int MainWindow::fieldOfControl(const QWidget* widget) const
{
    for (int i = 0; i < kFieldCount; ++i)
        if (w_.controls[i] == widget) return i;
    return -1;
}

bool MainWindow::isFormControl(const QWidget* widget) const
{
    if (widget == w_.button1 || widget == w_.button2 || widget == w_.losuj) return true;
    const int f = fieldOfControl(widget);
    return f >= 0 && qobject_cast<const QLineEdit*>(widget);
}

// A field's exit rule runs when the focus moves from it to another control
// of the window: by Tab, or by a click on a field or button, which moves the
// focus before the click is delivered, so the rule runs before the button's
// command. The menu, the boxes and the progress dialog take no focus in this
// sense: they leave the window's focus where it is.
//
// A rule can disable the very field the focus just moved to (the job count
// lowered, then a click on a job field beyond it). The toolkit then moves
// the focus on to the next enabled control in keyboard order. The disabled
// field was never left by the user, and the field the focus lands on was
// never entered: neither runs its rule, unless the user types in the latter
// before leaving it.
void MainWindow::onFocusChanged(QWidget*, QWidget* now)
{
    if (!now || now == current_ || !isFormControl(now)) return;
    QWidget* left = current_;
    current_ = now;
    if (auto* e = qobject_cast<QLineEdit*>(left)) showFromStart(e);
    if (!left || commandRunning()) return;
    if (!left->isEnabled()) {
        focusedByProgram_ = now;
        return;
    }
    if (left == focusedByProgram_) {
        focusedByProgram_ = nullptr;
        return;
    }
    const int f = fieldOfControl(left);
    if (f < 0) return;
    const int errorsBefore = errorsShown_;
    form_.fieldExit(static_cast<FieldId>(f));
    if (errorsShown_ != errorsBefore) {
        // The rule failed and its box has been shown: the click that moved
        // the focus (if a click did) does not go on to run its command. Its
        // press is delivered right after this returns; anything later is a
        // new action.
        swallowPress_ = true;
        QTimer::singleShot(0, this, [this] { swallowPress_ = false; });
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // While a command runs, the window's input is dropped here; the progress
    // dialog and the boxes, windows of their own, take theirs.
    if (commandRunning() && (event->isInputEvent() || event->type() == QEvent::Shortcut || event->type() == QEvent::Drop))
        return true;
    if (swallowPress_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && isFormControl(w)) {
            swallowPress_ = false;
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- events

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // The window's own QWindow sees real input first (before any focus
        // change a click would make).
        windowHandle()->installEventFilter(this);
        form_.FormShow();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    // A running command is one handler to the user: a settings change that
    // comes meanwhile is taken when it has ended (finishCommand), so that
    // all its results show the separator it started with.
    if (event->type() == QEvent::LocaleChange && !commandRunning()) applyLocale();
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (commandRunning()) {
        // Stop the command first, answering a box it waits for; the window
        // closes when the command has ended.
        closePending_ = true;
        cancelCommand();
        boxes_.closeBoxes();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::applyLocale()
{
    const QString point = QLocale().decimalPoint();
    char separator = '.';
    if (point.size() == 1 && point.at(0).unicode() < 0x80) separator = static_cast<char>(point.at(0).unicode());
    session_.format.decimalSeparator = separator;
}

// ---------------------------------------------------------------- commands

bool MainWindow::commandRunning() const { return runner_ && runner_->running(); }

void MainWindow::startCommand(int button)
{
    if (commandRunning()) return;
    elapsed_.start();
    progress_->restart();
    progressReported_ = false;
    runner_->start(form_.commandJob(button == 1 ? CommandJob::Command::Compute : CommandJob::Command::Enumerate));
    // Short commands finish before the dialog would appear; the dialog
    // comes up for the longer ones.
    showTimer_.start();
    progressTimer_.start();
}

void MainWindow::cancelCommand()
{
    if (!commandRunning()) return;
    runner_->cancel();
    progress_->setCancelling();
}

void MainWindow::finishCommand()
{
    showTimer_.stop();
    progressTimer_.stop();
    progress_->hide();
    applyLocale();
    emit commandFinished();
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void MainWindow::showProgressDialog()
{
    showTimer_.stop();
    if (!commandRunning() || progress_->isVisible()) return;
    updateProgress();
    progress_->show();
}

void MainWindow::updateProgress()
{
    progress_->showProgress(progressReported_, progressPhase_, progressDone_, progressTotal_,
                            static_cast<double>(elapsed_.elapsed()) / 1000.0);
}

void MainWindow::showBox(const QString& caption, const QString& text, bool isError)
{
    if (isError) ++errorsShown_;
    if (!commandRunning()) {
        boxes_.showErrorBox(this, caption, text, true);
        return;
    }
    // A box of the command. Once the window is asked to close, the command
    // only has to end: its boxes are not shown any more.
    if (closePending_) return;
    if (isError) {
        // An error ends the command (a refusal ends it before it starts):
        // no progress dialog stands behind its box.
        showTimer_.stop();
        progress_->hide();
        boxes_.showErrorBox(this, caption, text, false);
    } else {
        // The power function's report: the command goes on after it, and
        // the box stands over the progress dialog.
        showProgressDialog();
        boxes_.showErrorBox(progress_, caption, text, false);
    }
}

bool MainWindow::openInstanceFile(const QString& path)
{
    instanceFolder_ = QFileInfo(path).absolutePath();
    return form_.loadInstance(QFile::encodeName(path).toStdString());
}

bool MainWindow::applyPendingFieldRule()
{
    QWidget* field = current_;
    // A field the focus reached by a rule, untouched since, has no rule
    // pending (see onFocusChanged); neither has a button.
    if (!field || !field->isEnabled() || field == focusedByProgram_ || !qobject_cast<QLineEdit*>(field)) return true;
    const int f = fieldOfControl(field);
    if (f < 0) return true;
    const auto id = static_cast<FieldId>(f);
    const std::string typed = form_.text(id);
    const int errorsBefore = errorsShown_;
    // The focus stays in the field: leaving it later runs the rule again,
    // on whatever it then shows.
    form_.fieldExit(id);
    return errorsShown_ == errorsBefore && form_.text(id) == typed;
}

bool MainWindow::saveInstanceFile(const QString& path)
{
    instanceFolder_ = QFileInfo(path).absolutePath();
    return form_.saveInstance(QFile::encodeName(path).toStdString());
}

ResultsBrowser* MainWindow::openResultsFile(const QString& path)
{
    resultsFolder_ = QFileInfo(path).absolutePath();
    auto* browser = new ResultsBrowser(boxes_, *this);
    // A store refused at once gets its box and no window.
    if (!browser->openStore(path)) {
        delete browser;
        return nullptr;
    }
    browsers_.erase(std::remove(browsers_.begin(), browsers_.end(), nullptr), browsers_.end());
    browsers_.emplace_back(browser);
    browser->show();
    return browser;
}

bool MainWindow::replayRun(const Instance& jobs, const std::vector<std::pair<std::string, std::string>>& fields,
                           std::uint32_t seed)
{
    if (commandRunning()) return false;
    raise();
    activateWindow();
    const int errorsBefore = errorsShown_;
    if (!form_.loadInstance(jobs)) return true;
    for (const auto& [name, text] : fields) {
        const int f = fieldByName(name);
        if (f < 0) return true;
        // As the user types it: the field shows the text, the form gets it,
        // and leaving the field runs its rule.
        const auto id = static_cast<FieldId>(f);
        applyText(id, q(text));
        form_.userEdit(id, text);
        form_.fieldExit(id);
        if (errorsShown_ != errorsBefore) return true;
    }
    session_.random.setState(seed);
    startCommand(1);
    return true;
}

bool MainWindow::showOrder(const Instance& jobs, const QString& caption, float cmax, const std::vector<int>& order)
{
    if (commandRunning()) return false;
    if (!form_.loadInstance(jobs)) return true;
    ChartOrder chartOrder{};
    for (std::size_t i = 0; i < order.size() && i < chartOrder.size(); ++i) chartOrder[i] = order[i];
    ScheduleWindow* window = charts_->scheduleWindow();
    window->setRows({GanttRow{caption.toStdString(), cmax, ganttBars(jobs, chartOrder, nullptr)}}, session_.format);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

}  // namespace learnsched::qt
