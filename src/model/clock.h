// The clock the methods time their runs by: milliseconds since the clock's
// origin, and elapsed times in seconds. A start time is kept in single
// precision and the end time is not, so a shown time carries the start's
// single-precision rounding (1.21799999924004 for a run from 16 ms to
// 1234 ms).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace learnsched {

// The double nearest to 0.001, used at extended precision (it is not the
// extended value nearest to 0.001).
inline constexpr long double kSecondsFactor = static_cast<long double>(0.001);

// The arithmetic on given millisecond readings.
inline long double secondsFromMillis(std::int32_t ms)
{
    return static_cast<long double>(ms) * kSecondsFactor;
}
inline long double elapsedSecondsBetween(float start, std::int32_t endMillis)
{
    return secondsFromMillis(endMillis) - static_cast<long double>(start);
}

// Its origin is taken when it is made (the window's and the driver's as
// they start). Copies read the same origin, so a command timed on a copy
// shows what the original would have shown.
class MillisecondClock {
public:
    // Replaces the readings (tests give fixed ones); empty: the real clock.
    using MillisSource = std::function<std::int32_t()>;

    MillisecondClock() : origin_(std::chrono::steady_clock::now()) {}

    // Milliseconds since the origin, modulo 2^32, read as signed.
    std::int32_t millis() const;
    // millis() * kSecondsFactor.
    long double seconds() const { return secondsFromMillis(millis()); }
    // seconds() - start, with start widened exactly.
    long double elapsedSeconds(float start) const { return elapsedSecondsBetween(start, millis()); }

    void setMillisSource(MillisSource source) { source_ = std::move(source); }

private:
    std::chrono::steady_clock::time_point origin_;
    MillisSource source_;
};

}  // namespace learnsched
