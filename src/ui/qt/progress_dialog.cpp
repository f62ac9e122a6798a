#include "ui/qt/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt/message_boxes.h"

namespace learnsched::qt {

namespace {
constexpr int kBarSteps = 1000;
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
    setMinimumWidth(360);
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
    const QLocale locale;
    const QString k = locale.toString(done), of = locale.toString(total);
    QString text;
    if (cancelling_)
        text = QStringLiteral("Przerywanie obliczeń\u2026");
    else if (!reported)
        text = QStringLiteral("Obliczenia\u2026");
    else {
        switch (phase) {
        case Phase::InitialPopulation:
            text = QStringLiteral("Algorytm genetyczny, populacja początkowa: %1 z %2").arg(k, of);
            break;
        case Phase::GeneticAlgorithm:
            text = QStringLiteral("Algorytm genetyczny: pokolenie %1 z %2").arg(k, of);
            break;
        case Phase::Descent:
            text = QStringLiteral("Hybryda genetyczno-zstępujący: zamiana %1 z %2").arg(k, of);
            break;
        case Phase::Enumeration:
            text = QStringLiteral("Przegląd zupełny: %1 z %2 kolejności").arg(k, of);
            break;
        case Phase::FastEnumeration:
            // Two passes over the subsets of the jobs: up and down.
            text = QStringLiteral("Przegląd zupełny: %1 z %2 kroków po zbiorach zadań").arg(k, of);
            break;
        }
    }
    phase_->setText(text);
    if (reported && total > 0 && !cancelling_) {
        const long double part = static_cast<long double>(done) / static_cast<long double>(total);
        bar_->setRange(0, kBarSteps);
        bar_->setValue(static_cast<int>(part * kBarSteps));
    } else {
        bar_->setRange(0, 0);  // busy indicator until the first report, and while stopping
    }
    elapsed_->setText(QStringLiteral("Czas: %1 s").arg(locale.toString(seconds, 'f', 1)));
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
