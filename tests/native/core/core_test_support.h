// core_test_support.h - what the core's tests share: a RainSim owned by a unique_ptr, settings
// made from a density and a speed, a clock run for thirty days, and the rain's random generator
// written out again apart from the core's, so that a test can follow the draws a simulation made.
// Needs only the core's public header and the standard library (the Windows build compiles the
// golden test with it as well).
#pragma once

#include <cstdint>
#include <memory>

#include "gfclock.h"
#include "gfcore.h"

struct SimDeleter {
    void operator()(RainSim* sim) const { gf_sim_destroy(sim); }
};
using SimPtr = std::unique_ptr<RainSim, SimDeleter>;

// The defaults with another density and speed.
inline Settings MakeSettings(double density, double speed = 0.08)
{
    Settings s;
    s.density = density;
    s.speed = speed;
    return s;
}

// A clock after thirty days of 1/60 s frames (155,520,000 steps), folding by `period`.
inline GFClock ClockAfterThirtyDays(double period)
{
    GFClock clock;
    gf_clock_reset(&clock);
    for (int64_t i = 0; i < 30LL * 24 * 3600 * 60; ++i)
        gf_clock_advance(&clock, 1.0f / 60, period);
    return clock;
}

// The 64-bit xorshift (13, 7, 17) the rain draws from, and the two ways a draw is used.
class ReferenceRandom {
public:
    explicit ReferenceRandom(uint64_t state) : state_(state) {}

    uint64_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // The top 24 bits as a float in [0, 1).
    float Uniform() { return static_cast<float>(Next() >> 40) / 16777216.0f; }
    // A whole number in [0, n).
    int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }

    uint64_t state() const { return state_; }

private:
    uint64_t state_;
};

// The generator state after `draws` advances from `state`.
inline uint64_t Advance(uint64_t state, int64_t draws)
{
    ReferenceRandom random(state);
    for (int64_t i = 0; i < draws; ++i)
        random.Next();
    return random.state();
}
