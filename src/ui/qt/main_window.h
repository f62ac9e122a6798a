// The main window in Qt Widgets. It only maps widgets to TForm1, the
// window's behaviour without a toolkit: edits, focus changes, clicks and
// menu choices go to TForm1's handlers, and every text, enabled state and
// check mark that TForm1 changes comes back through its listener. The
// layout is window_layout.cpp; a running command is the CommandRunner's.
//
// A compute command runs on the CommandRunner's worker thread with a copy
// of what it reads (TForm1::commandJob); its results come back by signals
// and the form shows them here, on the window's thread. Meanwhile a
// progress dialog shows how far it is, and the window takes no input of its
// own, so that no other handler can run. Neither the dialog nor the
// command's boxes block the window the way a modal dialog does: a request
// to close it still arrives, and stops the command.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/form.h"
#include "ui/qt/window_layout.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace learnsched::qt {

class ChartWindows;
class ResultsBrowser;
class CommandProgressDialog;
class CommandRunner;
class MessageBoxes;

class MainWindow : public QMainWindow, private FormListener {
    Q_OBJECT
public:
    // boxes shows the error boxes and the power function's reports; it must
    // outlive the window.
    explicit MainWindow(MessageBoxes& boxes, QWidget* parent = nullptr);
    ~MainWindow() override;

    TForm1& form() { return form_; }
    // The window's session: its problem state, random stream, clock, number
    // format (the user's locale's) and where the power function's reports
    // go (a box).
    Session& session() { return session_; }
    // The widget that shows a field: a QLineEdit for the fields the user can
    // type into, a QLabel for the result labels.
    QWidget* control(FieldId field) const { return w_.controls[static_cast<int>(field)]; }
    QLineEdit* edit(FieldId field) const;
    QString shownText(FieldId field) const;
    // The caption above a job field.
    QLabel* jobCaption(FieldId jobField) const;
    QPushButton* button1() const { return w_.button1; }
    QPushButton* button2() const { return w_.button2; }
    QPushButton* losujButton() const { return w_.losuj; }
    QAction* presetAction(int preset) const { return w_.presets[preset - 1]; }  // 1..4
    QAction* koniecAction() const { return w_.koniec; }
    QAction* openInstanceAction() const { return w_.openInstance; }
    QAction* saveInstanceAction() const { return w_.saveInstance; }
    // What the two file items do once their dialog has given a path: the
    // form loads or saves the instance (an error shows in its box and
    // changes nothing), and the path's folder is where the next dialog
    // opens.
    bool openInstanceFile(const QString& path);
    bool saveInstanceFile(const QString& path);
    QString instanceFolder() const { return instanceFolder_; }
    // Runs the exit rule of the field the focus is in, as leaving it would,
    // before "Zapisz instancję…" saves. False when the rule refused what the
    // field showed (an error box, or the field's text replaced): then
    // nothing is saved.
    bool applyPendingFieldRule();
    QAction* infoAction() const { return w_.info; }
    // "Otwórz wyniki eksperymentu…": the store at `path` in a results
    // browser of its own, which goes with the main window; a store refused
    // shows its box and opens none (null).
    QAction* openResultsAction() const { return w_.openResults; }
    ResultsBrowser* openResultsFile(const QString& path);
    QString resultsFolder() const { return resultsFolder_; }

    // A stored run of the lab again, as its replay for the driver does it:
    // the instance loaded, the fields typed and left in order, the random
    // state set, then the first compute command with its progress and
    // cancel. False (and nothing changed) while a command runs; true when
    // the command started, or a rule refused a field (its box shows).
    bool replayRun(const Instance& jobs, const std::vector<std::pair<std::string, std::string>>& fields,
                   std::uint32_t seed);
    // An order of another solver: its instance loaded and the order shown
    // as the one row of "Harmonogram" (0-based job indices in the
    // instance's order). False while a command runs.
    bool showOrder(const Instance& jobs, const QString& caption, float cmax, const std::vector<int>& order);
    CommandProgressDialog* progressDialog() const { return progress_; }
    // The "Widok" menu and its chart windows.
    ChartWindows* charts() const { return charts_; }

    bool commandRunning() const;

    // What "koniec" does; by default TForm1::koniec1Click, which ends the
    // process. Tests put a recorder here.
    void setExitFunction(std::function<void()> exitProcess) { exitProcess_ = std::move(exitProcess); }

signals:
    // A compute command has ended and its last results are shown.
    void commandFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowSink;

    // FormListener.
    void textChanged(FieldId field, const std::string& text) override;
    void enabledChanged(FieldId jobField, bool enabled) override;
    void checkChanged(int preset, bool checked) override;

    void connectWidgets();
    void applyText(FieldId field, const QString& text);
    void syncFromForm();
    int fieldOfControl(const QWidget* widget) const;
    bool isFormControl(const QWidget* widget) const;
    void onFocusChanged(QWidget* old, QWidget* now);

    void startCommand(int button);
    void cancelCommand();
    void finishCommand();
    void showProgressDialog();
    void updateProgress();
    void applyLocale();

    // An error box or a power-function report. While a command runs (its
    // reports, and the error that ended it) the box is the command's.
    void showBox(const QString& caption, const QString& text, bool isError);

    MessageBoxes& boxes_;
    std::unique_ptr<WindowSink> sink_;
    Session session_;
    TForm1 form_;
    WindowWidgets w_;
    CommandProgressDialog* progress_ = nullptr;
    ChartWindows* charts_ = nullptr;
    std::function<void()> exitProcess_;
    QMetaObject::Connection focusConnection_;

    // Focus: the control the keyboard focus is in, as far as the window's
    // own controls go (menus, boxes and the dialog do not count).
    QPointer<QWidget> current_;
    // A field the focus reached because the field it was in got disabled
    // by a rule: leaving it runs no rule unless the user typed in it.
    QPointer<QWidget> focusedByProgram_;
    int errorsShown_ = 0;
    bool swallowPress_ = false;
    bool shown_ = false;

    // The running command.
    std::unique_ptr<CommandRunner> runner_;
    QElapsedTimer elapsed_;
    QTimer showTimer_;
    QTimer progressTimer_;
    bool progressReported_ = false;
    Phase progressPhase_ = Phase::GeneticAlgorithm;
    std::int64_t progressDone_ = 0, progressTotal_ = 0;
    bool closePending_ = false;
    QString instanceFolder_;  // the folder of the last instance file opened or saved
    QString resultsFolder_;   // the folder of the last store opened
    std::vector<QPointer<ResultsBrowser>> browsers_;  // top-level windows of their own, deleted with this one
};

}  // namespace learnsched::qt
