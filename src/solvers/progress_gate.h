// How the long loops of a command answer the user: they poll for
// cancellation every few thousand steps, so a cancel is answered within a
// fraction of a second in every phase, and report progress at most every
// tenth of a second. Neither touches the computation's own state, so an
// uncancelled run is bit for bit the same with or without an output.
#pragma once

#include <chrono>
#include <cstdint>

#include "solvers/commands.h"

namespace learnsched {

// Counts steps of work and asks the output whether to stop once every
// kEvery steps. Without an output it only counts.
class CancelPoll {
public:
    static constexpr std::uint32_t kEvery = 4096;

    explicit CancelPoll(CommandOutput* out = nullptr) : out_(out) {}

    void step(std::uint32_t work = 1)
    {
        steps_ += work;
        if (steps_ >= kEvery) [[unlikely]] {
            steps_ = 0;
            poll();
        }
    }
    // Asks at once; throws CommandCancelled when the user asked to stop.
    void poll() const
    {
        if (out_ && out_->cancelRequested()) throw CommandCancelled();
    }
    CommandOutput* output() const { return out_; }
    // The steps counted since the last question, for a kernel that counts
    // on in plain data and hands the count back.
    std::uint32_t steps() const { return steps_; }
    void setSteps(std::uint32_t steps) { steps_ = steps; }

private:
    CommandOutput* out_;
    std::uint32_t steps_ = 0;
};

// Progress reports of one phase: `check` reports at its first call and
// then whenever a tenth of a second has passed since the last report,
// `report` always; both then poll for cancellation.
class ProgressGate {
public:
    explicit ProgressGate(CommandOutput* out = nullptr) : out_(out), last_(std::chrono::steady_clock::now()) {}

    void check(Phase phase, std::int64_t done, std::int64_t total)
    {
        if (!out_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!reported_ || now - last_ >= kInterval) {
            out_->progress(phase, done, total);
            last_ = now;
            reported_ = true;
        }
        if (out_->cancelRequested()) throw CommandCancelled();
    }
    void report(Phase phase, std::int64_t done, std::int64_t total)
    {
        if (!out_) return;
        out_->progress(phase, done, total);
        last_ = std::chrono::steady_clock::now();
        reported_ = true;
        if (out_->cancelRequested()) throw CommandCancelled();
    }
    CommandOutput* output() const { return out_; }

private:
    static constexpr auto kInterval = std::chrono::milliseconds(100);
    CommandOutput* out_;
    std::chrono::steady_clock::time_point last_;
    bool reported_ = false;
};

}  // namespace learnsched
