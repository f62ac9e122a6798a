// The 15-bit pseudo-random source and the conversions the draws go through.
// A RandomStream is one generator state. The window's and the driver's
// session hold the stream that all their draws continue, which nothing
// seeds but the driver's `seed` step: a fresh process given the same actions
// in the same order draws the same values. Computations on explicit inputs
// take a stream of their own.
#pragma once

#include <cstdint>

namespace learnsched {

// The state before the first draw: 1, advanced once by the process start-up.
inline constexpr std::uint32_t kRandomStartState = 22695478u;

class RandomStream {
public:
    // One step of the generator: state <- state * kMultiplier + 1 (mod 2^32).
    static constexpr std::uint32_t kMultiplier = 22695477u;

    // k steps at once: state <- state * mul + add (mod 2^32).
    struct Jump {
        std::uint32_t mul = 1u;
        std::uint32_t add = 0u;
        constexpr std::uint32_t from(std::uint32_t state) const { return state * mul + add; }
        // This jump followed by `then`.
        constexpr Jump then(const Jump& then) const { return {mul * then.mul, add * then.mul + then.add}; }
    };
    static constexpr Jump jump(std::int64_t steps)
    {
        Jump j;
        for (std::int64_t i = 0; i < steps; ++i) j = j.then(Jump{kMultiplier, 1u});
        return j;
    }

    RandomStream() : state_(kRandomStartState) {}
    explicit RandomStream(std::uint32_t state) : state_(state) {}

    // One step; returns bits 16..30 of the new state, a value in 0..32767.
    std::int32_t next15()
    {
        state_ = state_ * kMultiplier + 1u;
        return static_cast<std::int32_t>((state_ >> 16) & 0x7FFFu);
    }
    std::uint32_t state() const { return state_; }
    void setState(std::uint32_t state) { state_ = state; }

private:
    std::uint32_t state_;
};

// x rounded toward zero. Values outside the signed 32-bit range, and
// not-a-numbers, give the integer-indefinite value -2147483648.
std::int32_t truncToInt(long double x);

// The uniform integer draw used everywhere: truncToInt(r*k * 2^-15 + c). The
// product r*k is an exact 64-bit integer and every later step is exact at
// extended precision, so for r, k >= 0 this is c + floor(r*k / 32768).
inline std::int32_t uniformDraw(std::int32_t r, std::int64_t k, std::int32_t c)
{
    const std::int64_t product = static_cast<std::int64_t>(r) * k;
    if (product >= 0 && c >= 0) {
        // Every draw of the methods lands here: for a non-negative value,
        // truncation toward zero is the floor, so integers give the same
        // result without a trip through the x87 unit.
        const std::int64_t v = c + (product >> 15);
        return v <= INT32_MAX ? static_cast<std::int32_t>(v) : INT32_MIN;
    }
    return truncToInt(static_cast<long double>(product) * 0x1p-15L + static_cast<long double>(c));
}

}  // namespace learnsched
