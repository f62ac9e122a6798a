#include "ui/qt/progress_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "model/problem_state.h"
#include "solvers/enumeration.h"
#include "solvers/fast_enumeration.h"
#include "ui/qt/message_boxes.h"

namespace learnsched::qt {

namespace {
constexpr int kBarSteps = 1000;

// The largest count each phase can show: the population and the number of
// generations are whatever the fields admit, the swaps and orders are those
// of the largest instance.
std::int64_t largestCount(Phase phase)
{
    switch (phase) {
    case Phase::InitialPopulation:
    case Phase::GeneticAlgorithm:
        return std::numeric_limits<std::int32_t>::max();
    case Phase::Descent:
        return std::int64_t{kMaxJobs} * (kMaxJobs - 1) / 2;
    case Phase::Enumeration:
        return factorialCount(kMaxJobs);
    case Phase::FastEnumeration:
        return fastEnumerationWork(kMaxJobs);
    }
    return std::numeric_limits<std::int64_t>::max();
}

constexpr Phase kPhases[] = {Phase::InitialPopulation, Phase::GeneticAlgorithm, Phase::Descent, Phase::Enumeration,
                             Phase::FastEnumeration};
}  // namespace

QString polishCount(std::int64_t count)
{
    // Written by hand: the toolkit's Polish locale leaves the first group of
    // a long number unsplit ("1933 312").
    const bool negative = count < 0;
    QString digits = QString::number(count);
    if (negative) digits.remove(0, 1);
    if (digits.size() > 4) {
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QChar(0x00A0));
    }
    return negative ? QStringLiteral("-") + digits : digits;
}

QString progressText(Phase phase, std::int64_t done, std::int64_t total)
{
    const QString k = polishCount(done), of = polishCount(total);
    switch (phase) {
    case Phase::InitialPopulation:
        return QStringLiteral("Algorytm genetyczny, populacja początkowa: %1 z %2").arg(k, of);
    case Phase::GeneticAlgorithm:
        return QStringLiteral("Algorytm genetyczny: pokolenie %1 z %2").arg(k, of);
    case Phase::Descent:
        return QStringLiteral("Hybryda genetyczno-zstępujący: zamiana %1 z %2").arg(k, of);
    case Phase::Enumeration:
        return QStringLiteral("Przegląd zupełny: %1 z %2 kolejności").arg(k, of);
    case Phase::FastEnumeration:
        // Two passes over the subsets of the jobs: up and down.
        return QStringLiteral("Przegląd zupełny: %1 z %2 kroków po zbiorach zadań").arg(k, of);
    }
    return {};
}

CommandProgressDialog::CommandProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CommandProgress"));
    setWindowTitle(applicationTitle());
    // Not modal: a modal dialog would keep the window's close request from
    // arriving. The window drops its own input while a command runs.
    setWindowModality(Qt::NonModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("phase"));
    phase_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    elapsed_->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &CommandProgressDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(phase_);
    layout->addWidget(bar_);
    layout->addWidget(elapsed_);
    layout->addLayout(buttons);
    // One width for every text the dialog can show, the longest counts
    // included, so that nothing is cut and the dialog keeps its size from
    // one command to the next.
    const QFontMetrics metrics(phase_->font());
    int widest = 0;
    for (Phase phase : kPhases) {
        const std::int64_t most = largestCount(phase);
        widest = std::max(widest, metrics.horizontalAdvance(progressText(phase, most, most)));
    }
    phase_->setMinimumWidth(widest);
    setFixedWidth(std::max(360, sizeHint().width()));
    restart();
}

void CommandProgressDialog::restart()
{
    cancelling_ = false;
    cancel_->setEnabled(true);
    showProgress(false, Phase::GeneticAlgorithm, 0, 0, 0.0);
}

void CommandProgressDialog::showProgress(bool reported, Phase phase, std::int64_t done, std::int64_t total,
                                         double seconds)
{
    QString text;
    if (cancelling_)
        text = QStringLiteral("Przerywanie obliczeń\u2026");
    else if (!reported)
        text = QStringLiteral("Obliczenia\u2026");
    else
        text = progressText(phase, done, total);
    phase_->setText(text);
    if (reported && total > 0 && !cancelling_) {
        const long double part = static_cast<long double>(done) / static_cast<long double>(total);
        bar_->setRange(0, kBarSteps);
        bar_->setValue(static_cast<int>(part * kBarSteps));
    } else {
        bar_->setRange(0, 0);  // busy indicator until the first report, and while stopping
    }
    // Polish like the rest of the dialog, whatever the process's locale.
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    elapsed_->setText(QStringLiteral("Czas: %1 s").arg(polish.toString(seconds, 'f', 1)));
}

QString CommandProgressDialog::phaseText() const { return phase_->text(); }

void CommandProgressDialog::reject()
{
    if (cancelling_) return;
    setCancelling();
    emit cancelRequested();
}

void CommandProgressDialog::setCancelling()
{
    cancelling_ = true;
    cancel_->setEnabled(false);
    phase_->setText(QStringLiteral("Przerywanie obliczeń\u2026"));
    bar_->setRange(0, 0);
}

void CommandProgressDialog::closeEvent(QCloseEvent* event)
{
    // The dialog goes away when the command has ended, not before.
    event->ignore();
    reject();
}

}  // namespace learnsched::qt
