// The main window in Qt Widgets. It only maps widgets to TForm1, the
// window's behaviour without a toolkit: edits, focus changes, clicks and
// menu choices go to TForm1's handlers, and every text, enabled state and
// check mark that TForm1 changes comes back through its listener.
//
// The compute commands run on a worker thread while a modal progress dialog
// keeps the window painted and all other input away, so that no other
// handler can run meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "ui/form.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace learnsched::qt {

class ChartWindows;
class CommandProgressDialog;
class MessageBoxes;

class MainWindow : public QMainWindow, private FormListener {
    Q_OBJECT
public:
    // boxes shows the error boxes and the power function's reports; it must
    // outlive the window.
    explicit MainWindow(MessageBoxes& boxes, QWidget* parent = nullptr);
    ~MainWindow() override;

    TForm1& form() { return form_; }
    // The widget that shows a field: a QLineEdit for the fields the user can
    // type into, a QLabel for the result labels.
    QWidget* control(FieldId field) const { return controls_[static_cast<int>(field)]; }
    QLineEdit* edit(FieldId field) const;
    QString shownText(FieldId field) const;
    // The caption above a job field.
    QLabel* jobCaption(FieldId jobField) const;
    QPushButton* button1() const { return button1_; }
    QPushButton* button2() const { return button2_; }
    QPushButton* losujButton() const { return losuj_; }
    QAction* presetAction(int preset) const { return presets_[preset - 1]; }  // 1..4
    QAction* koniecAction() const { return koniec_; }
    QAction* infoAction() const { return info_; }
    CommandProgressDialog* progressDialog() const { return progress_; }
    // The "Widok" menu and its chart windows.
    ChartWindows* charts() const { return charts_; }

    bool commandRunning() const { return worker_.joinable(); }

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
    class Hooks;

    // FormListener: may be called on the worker thread during a command.
    void textChanged(FieldId field, const std::string& text) override;
    void enabledChanged(FieldId jobField, bool enabled) override;
    void checkChanged(int preset, bool checked) override;

    void buildWindow();
    QWidget* buildProblemGroup();
    QWidget* buildPictureStrip();
    QWidget* buildEvolutionGroup();
    QWidget* buildEnumerationGroup();
    QWidget* buildResultGroup(const QString& title, const QString& name, FieldId value, const QString& valueBevel,
                              FieldId sequence, const QString& sequenceBevel);
    QWidget* buildPopulationGroup();
    void buildStatusBar();
    void buildMenu();
    void setTabOrderChain();

    QLineEdit* makeEdit(FieldId field, int width);
    QLabel* makeResultLabel(FieldId field);
    void applyText(FieldId field, const QString& text);
    void syncFromForm();
    int fieldOfControl(const QWidget* widget) const;
    bool isFormControl(const QWidget* widget) const;
    void onFocusChanged(QWidget* old, QWidget* now);

    void startCommand(int button);
    void finishCommand();
    void showProgressDialog();
    void updateProgress();
    void applyLocale();
    bool blocksWhileRunning(QObject* watched, QEvent* event) const;

    // Shows a box on the window's thread, whichever thread asks; returns
    // when it is closed.
    void showBox(const QString& caption, const QString& text, bool isError);

    MessageBoxes& boxes_;
    std::unique_ptr<WindowSink> sink_;
    TForm1 form_;

    std::array<QWidget*, kFieldCount> controls_{};
    std::array<QLabel*, 2 * kMaxJobs> jobCaptions_{};
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
    QPushButton* losuj_ = nullptr;
    std::array<QAction*, 4> presets_{};
    QAction* koniec_ = nullptr;
    QAction* info_ = nullptr;
    CommandProgressDialog* progress_ = nullptr;
    ChartWindows* charts_ = nullptr;
    std::function<void()> exitProcess_;

    // Focus: the control the keyboard focus is in, as far as the window's
    // own controls go (menus, boxes and the dialog do not count).
    QPointer<QWidget> current_;
    int errorsShown_ = 0;
    bool swallowPress_ = false;
    bool shown_ = false;

    // The running command.
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> workerDone_{false};
    bool destroying_ = false;
    std::atomic<bool> reported_{false};
    std::atomic<int> phase_{0};
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> total_{0};
    QElapsedTimer elapsed_;
    QTimer showTimer_;
    QTimer progressTimer_;
    bool localePending_ = false;
    bool closePending_ = false;
};

}  // namespace learnsched::qt
