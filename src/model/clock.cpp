/*
 * Returns the injected source's reading, or else steady-clock milliseconds since the origin.
 */
#include "model/clock.h"

namespace learnsched {

std::int32_t MillisecondClock::millis() const
{
    if (source_) return source_();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin_).count();
    // Keeps the low 32 bits: 2147483648 ms reads as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

}  // namespace learnsched
