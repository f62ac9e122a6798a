#include "model/clock.h"

#include <atomic>
#include <chrono>

namespace learnsched {

namespace {
using Clock = std::chrono::steady_clock;
// Taken once during start-up, before the window exists.
const Clock::time_point g_origin = Clock::now();
std::atomic<MillisSource> g_source{nullptr};
}  // namespace

std::int32_t clockMillis()
{
    if (auto s = g_source.load(std::memory_order_relaxed)) return s();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_origin).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

long double clockSeconds() { return secondsFromMillis(clockMillis()); }

long double elapsedSeconds(float start) { return elapsedSecondsBetween(start, clockMillis()); }

void setMillisSource(MillisSource source) { g_source.store(source, std::memory_order_relaxed); }

}  // namespace learnsched
