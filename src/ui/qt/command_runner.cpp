#include "ui/qt/command_runner.h"

#include <utility>

namespace learnsched::qt {

// What the command sees of the runner, on the worker thread.
class CommandRunner::Hooks final : public CommandHooks {
public:
    explicit Hooks(CommandRunner& r) : r_(r) {}
    void progress(Phase phase, std::int64_t done, std::int64_t total) override
    {
        const std::lock_guard lock(r_.mutex_);
        r_.progress_ = {true, phase, done, total};
    }
    bool cancelRequested() override
    {
        const std::lock_guard lock(r_.mutex_);
        return r_.cancel_;
    }

private:
    CommandRunner& r_;
};

CommandRunner::CommandRunner(QObject* parent) : QObject(parent)
{
    // The signal carries nothing: whatever the worker hands over waits
    // under the mutex, where both threads see it in order.
    connect(this, &CommandRunner::wake, this, &CommandRunner::drain, Qt::QueuedConnection);
}

CommandRunner::~CommandRunner() { stop(); }

void CommandRunner::stop()
{
    {
        const std::lock_guard lock(mutex_);
        cancel_ = true;
        abandoned_ = true;
    }
    boxAnswered_.notify_all();
    if (worker_.joinable()) worker_.join();
    running_ = false;
}

bool CommandRunner::start(std::function<void(CommandHooks&)> command)
{
    if (running_) return false;
    if (worker_.joinable()) worker_.join();  // ended, its finished() not yet delivered
    {
        const std::lock_guard lock(mutex_);
        cancel_ = false;
        abandoned_ = false;
        progress_ = {};
        updates_.clear();
        boxPending_ = false;
        boxTaken_ = false;
        workerEnded_ = false;
    }
    running_ = true;
    worker_ = std::thread([this, command = std::move(command)] {
        Hooks hooks(*this);
        command(hooks);
        {
            const std::lock_guard lock(mutex_);
            workerEnded_ = true;
        }
        emit wake();
    });
    return true;
}

void CommandRunner::cancel()
{
    const std::lock_guard lock(mutex_);
    cancel_ = true;
}

bool CommandRunner::cancelRequested() const
{
    const std::lock_guard lock(mutex_);
    return cancel_;
}

CommandRunner::Progress CommandRunner::progress() const
{
    const std::lock_guard lock(mutex_);
    return progress_;
}

void CommandRunner::post(std::function<void()> update)
{
    {
        const std::lock_guard lock(mutex_);
        if (abandoned_) return;
        updates_.push_back(std::move(update));
    }
    emit wake();
}

void CommandRunner::askBox(const Box& box)
{
    std::unique_lock lock(mutex_);
    if (abandoned_) return;
    box_ = box;
    boxPending_ = true;
    lock.unlock();
    emit wake();
    lock.lock();
    boxAnswered_.wait(lock, [this] { return !boxPending_ || abandoned_; });
}

// Window's thread: applies the updates in the order the command made them,
// shows the box it waits for, and ends the command once its thread has
// ended. A box's nested event loop may bring this back in; the box being
// shown is then left alone.
void CommandRunner::drain()
{
    for (;;) {
        std::function<void()> update;
        Box box;
        bool showBox = false;
        {
            const std::lock_guard lock(mutex_);
            if (abandoned_) {
                updates_.clear();  // stopped: nothing of the command is shown any more
                return;
            }
            if (!updates_.empty()) {
                update = std::move(updates_.front());
                updates_.pop_front();
            } else if (boxPending_ && !boxTaken_) {
                boxTaken_ = true;
                box = box_;
                showBox = true;
            } else if (!(workerEnded_ && running_)) {
                return;
            }
        }
        if (update) {
            update();
        } else if (showBox) {
            emit boxRequested(box);
            {
                const std::lock_guard lock(mutex_);
                boxPending_ = false;
                boxTaken_ = false;
            }
            boxAnswered_.notify_all();
        } else {
            worker_.join();
            running_ = false;
            emit finished();
            return;
        }
    }
}

}  // namespace learnsched::qt
