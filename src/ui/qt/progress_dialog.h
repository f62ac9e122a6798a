// The dialog that shows how far a compute command is while it runs
// off the window's thread, and lets the user cancel it.
#pragma once

#include <QDialog>
#include <cstdint>

#include "solvers/commands.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace learnsched::qt {

// A count as the dialog writes it, with Polish digit grouping whatever the
// process's locale: groups of three digits parted by a no-break space (so
// that a number never breaks across lines), and a four-digit number left
// whole, as Polish typesetting does ("5000", "12 345", "1 933 312").
QString polishCount(std::int64_t count);
// What the dialog says while a phase runs: "Algorytm genetyczny: pokolenie
// 3 z 20", ...
QString progressText(Phase phase, std::int64_t done, std::int64_t total);

class CommandProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommandProgressDialog(QWidget* parent = nullptr);

    // Back to the state at the start of a command.
    void restart();
    // What the command reported last (nothing yet when total is 0) and the
    // time since it started.
    void showProgress(bool reported, Phase phase, std::int64_t done, std::int64_t total, double seconds);

    QString phaseText() const;
    QPushButton* cancelButton() const { return cancel_; }
    bool cancelling() const { return cancelling_; }
    // From now on the dialog says the command is being stopped (Cancel,
    // Esc, or the window asked to close).
    void setCancelling();

signals:
    // Cancel, Esc or the close button: the command ends at its next check.
    void cancelRequested();

public slots:
    // Esc lands here: it asks the command to stop; the dialog closes when
    // the command has ended.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* phase_;
    QProgressBar* bar_;
    QLabel* elapsed_;
    QPushButton* cancel_;
    bool cancelling_ = false;
};

}  // namespace learnsched::qt
