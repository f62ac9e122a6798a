// One compute command at a time on a worker thread of its own, in the way of
// the toolkit's worker examples: the worker receives the command's inputs by
// value (a CommandJob: the problem state and the random stream) and touches
// nothing else; what it finds comes back by signals on the window's thread,
// in the order it found it: each method's result (partFound), the progress
// (progressed, a few times a second), and how the command ended (ended, with
// the state and the stream as it left them), after which the thread is
// joined (finished). The form turns the results into texts there.
//
// The one thing the worker waits for is the power function's report: it
// asks the window's thread to show the box and goes on once the box has
// been closed. Stopping the runner (or destroying it) cancels the command,
// answers such a box without showing it, waits for the thread, and drops
// whatever the command still had to hand back.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "ui/form.h"

namespace learnsched::qt {

class CommandRunner : public QObject {
    Q_OBJECT
public:
    // What the command reported last.
    struct Progress {
        bool reported = false;  // nothing yet: the dialog shows a busy bar
        Phase phase = Phase::GeneticAlgorithm;
        std::int64_t done = 0;
        std::int64_t total = 0;
    };

    explicit CommandRunner(QObject* parent = nullptr);
    ~CommandRunner() override;

    // Runs the job on a new thread. Refused while a command runs.
    bool start(CommandJob job);
    // From start until finished() has been emitted; window's thread only.
    bool running() const { return running_; }

    // Asks the command to end at its next check.
    void cancel();
    // Cancels, answers a box the command waits for without showing it, and
    // waits for the thread. Nothing the command hands back from now on is
    // delivered; finished() is not emitted.
    void stop();
    bool cancelRequested() const { return cancel_.load(); }

signals:
    // Window's thread, in the order the command found them.
    void partFound(const learnsched::CommandPart& part);
    void progressed(const learnsched::qt::CommandRunner::Progress& progress);
    // Window's thread: show the report; the command waits until this returns.
    void powReportRequested(const QString& text);
    // Window's thread: the command has ended and its thread has been joined;
    // running() is still true while this is handled.
    void ended(const learnsched::CommandEnd& end);
    // Window's thread: right after ended, with running() false.
    void finished();

private:
    class WorkerOutput;
    // What the worker hands over, in the order it found it.
    using Handed = std::variant<CommandPart, Progress, CommandEnd>;
    // Worker's thread: queues an item under the mutex and asks the window's
    // thread to deliver it. The queued call carries nothing of its own, so
    // the hand-over is the mutex's, which ThreadSanitizer sees, and not only
    // the toolkit's event queue, which it cannot.
    void handOver(Handed item);
    // Window's thread: emits what was handed over, in order.
    Q_INVOKABLE void deliver();
    // Window's thread: shows the report the worker waits for.
    Q_INVOKABLE void showPowReport();
    void end(CommandEnd end);

    std::atomic<bool> cancel_{false};
    std::atomic<bool> abandoned_{false};  // stopped: nothing is delivered any more
    std::mutex mutex_;
    std::condition_variable reportAnswered_;
    bool reportPending_ = false;  // the worker waits for this report
    QString report_;
    std::deque<Handed> handed_;  // under mutex_

    std::thread worker_;
    bool running_ = false;
};

}  // namespace learnsched::qt
