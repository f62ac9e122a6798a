// One compute command at a time on a worker thread of its own.
//
// The worker owns what it shares with the window's thread: the stop flag,
// the last progress report (handed out as one snapshot, so a count never
// comes with an older total), the window updates it produced and the box it
// waits for. Everything crosses between the threads under one mutex; the
// window's thread is woken by a queued signal that carries nothing, and
// takes the updates in the order the command made them.
//
// The destructor stops the command, answers a box it waits for without
// showing it, and waits for the thread.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

    // A box the command asks for (an error that ends it, or the power
    // function's report after which it goes on).
    struct Box {
        QString caption;
        QString text;
        bool isError = false;
    };

    explicit CommandRunner(QObject* parent = nullptr);
    ~CommandRunner() override;

    // Runs command(hooks) on a new thread. Refused while a command runs.
    bool start(std::function<void(CommandHooks&)> command);
    // From start until finished() has been emitted; window's thread only.
    bool running() const { return running_; }

    // Asks the command to end at its next check.
    void cancel();
    // Cancels, answers a box the command waits for without showing it, and
    // waits for the thread. Updates it posts from now on are dropped;
    // finished() is not emitted.
    void stop();
    bool cancelRequested() const;
    Progress progress() const;

    // Worker thread: hands an update of the window (a text the command
    // wrote) to the window's thread, which runs it in order.
    void post(std::function<void()> update);
    // Worker thread: asks the window's thread to show a box and waits until
    // it has been closed (or the runner is destroyed).
    void askBox(const Box& box);

signals:
    // Window's thread: show the box; the command waits until this returns.
    void boxRequested(const learnsched::qt::CommandRunner::Box& box);
    // Window's thread: the command has ended, every update it made has
    // been applied and its thread joined.
    void finished();
    // Internal: the worker has something for the window's thread.
    void wake();

private:
    class Hooks;
    void drain();

    mutable std::mutex mutex_;
    std::condition_variable boxAnswered_;
    bool cancel_ = false;
    bool abandoned_ = false;  // destroyed: no box is shown any more
    Progress progress_;
    std::deque<std::function<void()>> updates_;
    bool boxPending_ = false;  // the worker waits for this box
    bool boxTaken_ = false;    // the window's thread is showing it
    Box box_;
    bool workerEnded_ = false;

    std::thread worker_;
    bool running_ = false;
};

}  // namespace learnsched::qt
