// Elapsed time in seconds, as the methods report their run times. A start
// time is kept in single precision and the end time is not, so a shown time
// carries the start's single-precision rounding (1.21799999924004 for a run
// from 16 ms to 1234 ms).
#pragma once

#include <cstdint>

namespace learnsched {

// The double nearest to 0.001, used at extended precision (it is not the
// extended value nearest to 0.001).
inline constexpr long double kSecondsFactor = static_cast<long double>(0.001);

// Milliseconds since the process started, modulo 2^32, read as signed.
std::int32_t clockMillis();
// clockMillis() * kSecondsFactor.
long double clockSeconds();
// clockSeconds() - start, with start widened exactly.
long double elapsedSeconds(float start);

// The same arithmetic on given millisecond readings.
inline long double secondsFromMillis(std::int32_t ms)
{
    return static_cast<long double>(ms) * kSecondsFactor;
}
inline long double elapsedSecondsBetween(float start, std::int32_t endMillis)
{
    return secondsFromMillis(endMillis) - static_cast<long double>(start);
}

// Replaces the millisecond reading (tests give fixed readings); nullptr
// restores the real clock.
using MillisSource = std::int32_t (*)();
void setMillisSource(MillisSource source);

}  // namespace learnsched
