#include "ui/qt/command_runner.h"

#include <QMetaObject>
#include <chrono>
#include <utility>

namespace learnsched::qt {

// What the command sees of the runner, on the worker thread. Everything it
// hands back travels by value in a call queued to the runner on the
// window's thread, so it arrives there in the order it was found.
class CommandRunner::WorkerOutput final : public CommandOutput {
public:
    explicit WorkerOutput(CommandRunner& r) : r_(r) {}
    void heuristicFound(const HeuristicResult& result) override { hand(CommandPart(result)); }
    void geneticFound(const GeneticReport& report) override { hand(CommandPart(report)); }
    void descentFound(const DescentResult& result) override { hand(CommandPart(result)); }
    void enumerationFound(const EnumerationResult& result) override { hand(CommandPart(result)); }
    void progress(Phase phase, std::int64_t done, std::int64_t total) override
    {
        // The commands report at most ten times a second, but also after
        // every generation, which can come thousands of times a second: a
        // new phase goes at once, the rest at most every 50 ms.
        const auto now = std::chrono::steady_clock::now();
        if (last_.reported && phase == last_.phase && now - sent_ < std::chrono::milliseconds(50)) return;
        last_ = {true, phase, done, total};
        sent_ = now;
        r_.handOver(last_);
    }
    void powReport(const std::string& text) override
    {
        std::unique_lock lock(r_.mutex_);
        if (r_.abandoned_) return;
        r_.report_ = QString::fromStdString(text);
        r_.reportPending_ = true;
        lock.unlock();
        QMetaObject::invokeMethod(&r_, "showPowReport", Qt::QueuedConnection);
        lock.lock();
        r_.reportAnswered_.wait(lock, [this] { return !r_.reportPending_ || r_.abandoned_; });
    }
    bool cancelRequested() override { return r_.cancel_.load(); }

private:
    void hand(CommandPart part) { r_.handOver(std::move(part)); }

    CommandRunner& r_;
    Progress last_;
    std::chrono::steady_clock::time_point sent_;
};

CommandRunner::CommandRunner(QObject* parent) : QObject(parent) {}

CommandRunner::~CommandRunner() { stop(); }

void CommandRunner::stop()
{
    cancel_ = true;
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    reportAnswered_.notify_all();
    if (worker_.joinable()) worker_.join();
    running_ = false;
}

bool CommandRunner::start(CommandJob job)
{
    if (running_) return false;
    cancel_ = false;
    abandoned_ = false;
    reportPending_ = false;
    {
        // What a stopped command handed over is never delivered.
        const std::lock_guard lock(mutex_);
        handed_.clear();
    }
    running_ = true;
    worker_ = std::thread([this, job = std::move(job)]() mutable {
        WorkerOutput out(*this);
        handOver(runCommandJob(std::move(job), out));
    });
    return true;
}

void CommandRunner::cancel() { cancel_ = true; }

void CommandRunner::handOver(Handed item)
{
    {
        const std::lock_guard lock(mutex_);
        handed_.push_back(std::move(item));
    }
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void CommandRunner::deliver()
{
    std::deque<Handed> items;
    {
        const std::lock_guard lock(mutex_);
        items.swap(handed_);
    }
    for (Handed& item : items) {
        if (abandoned_) return;
        if (auto* part = std::get_if<CommandPart>(&item))
            emit partFound(*part);
        else if (auto* progress = std::get_if<Progress>(&item))
            emit progressed(*progress);
        else
            end(std::move(std::get<CommandEnd>(item)));
    }
}

// A report's box has a nested event loop; the worker waits meanwhile, so
// nothing else of the command arrives before the box is closed.
void CommandRunner::showPowReport()
{
    QString text;
    {
        const std::lock_guard lock(mutex_);
        if (abandoned_ || !reportPending_) return;
        text = report_;
    }
    emit powReportRequested(text);
    {
        const std::lock_guard lock(mutex_);
        reportPending_ = false;
    }
    reportAnswered_.notify_all();
}

void CommandRunner::end(CommandEnd end)
{
    if (abandoned_) return;
    worker_.join();
    emit ended(end);
    running_ = false;
    emit finished();
}

}  // namespace learnsched::qt
