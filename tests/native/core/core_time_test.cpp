// core_time_test.cpp - the simulation's clock: fed every step, brightness waves that still run at
// 2.4 rad/s after a month of frames, and a fall measured in seconds whatever the frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core_test_support.h"
#include "gfclock.h"
#include "gfcore.h"
#include "gfsim_internal.h"

namespace {

const double kPi = 3.141592653589793;

// The simulation's clock is a GFClock fed each step as it comes (clock_test.cpp checks the clock).
TEST(SimTime, AdvancesItsClockByEveryStep)
{
    Settings settings;
    settings.density = 0.0;
    SimPtr sim(gf_sim_create(&settings, 66, 0));
    GFClock clock;
    gf_clock_reset(&clock);
    for (int i = 0; i < 6000; ++i) {
        const float dt = i % 10 == 0 ? 0.1f : 1.0f / 60;
        gf_sim_step(sim.get(), dt);
        gf_clock_advance(&clock, dt, GF_WAVE_PERIOD);
        ASSERT_EQ(sim->time.seconds, clock.seconds) << "step " << i;
    }
}

// One stream that never falls, head on the last row, full trail, phase and jitter 0.
SimPtr StillStream()
{
    Settings settings;
    settings.density = 0.0;
    SimPtr sim(gf_sim_create(&settings, 66, 5));
    sim->streamCount = 1;
    RainStream* s = &sim->streams[0];
    s->speedFactor = 0.0f;
    s->phase = 0.0f;
    s->jitter = 0.0f;
    s->trailLength = 38;
    s->y = 28.0f - 37.5f * 1.55f;
    return sim;
}

// The wave shift 2.4 t (mod 2 pi) as the records show it: the factor of row r is
// sin(0.5 r - shift) * 0.45 + 0.55; rows 36 and 37 give the sine and cosine of 18 - shift.
double ObservedWaveShift(RainSim* sim)
{
    std::vector<GFGlyphInstance> on(64), off(64);
    sim->settings.waves = 1;
    const int32_t nOn = gf_sim_fill_instances(sim, on.data(), 64);
    sim->settings.waves = 0;
    const int32_t nOff = gf_sim_fill_instances(sim, off.data(), 64);
    sim->settings.waves = 1;
    auto sineOfRow = [&](int fromEnd) {
        const float factor = on[static_cast<size_t>(nOn - fromEnd)].bright / off[static_cast<size_t>(nOff - fromEnd)].bright;
        return (static_cast<double>(factor) - 0.55) / 0.45;
    };
    const double s36 = sineOfRow(2), s37 = sineOfRow(1);
    const double c36 = (s37 - s36 * std::cos(0.5)) / std::sin(0.5);
    return 18.0 - std::atan2(s36, c36);
}

// Average speed of the wave pattern over ten seconds of 60 Hz steps, in rad/s.
double WaveSpeed(RainSim* sim)
{
    double moved = 0.0;
    double before = ObservedWaveShift(sim);
    for (int i = 0; i < 600; ++i) {
        gf_sim_step(sim, 1.0f / 60);
        const double after = ObservedWaveShift(sim);
        moved += std::remainder(after - before, 2 * kPi);
        before = after;
    }
    return moved / (600.0 / 60.0);
}

TEST(SimTime, WavesMoveAtTheirSpeedFromTheStartAndAfterThirtyDays)
{
    SimPtr fresh = StillStream();
    EXPECT_NEAR(WaveSpeed(fresh.get()), 2.4, 0.024);

    // Thirty days of 60 Hz frames on the clock alone, then the simulation takes over.
    SimPtr late = StillStream();
    late->time = ClockAfterThirtyDays(GF_WAVE_PERIOD);
    EXPECT_NEAR(WaveSpeed(late.get()), 2.4, 0.024);
}

// The frame loop may run at 30 or 60 frames a second (or the display's rate): a second of rain is a
// second of fall either way. The glyph changes draw per step, so only the heights are compared, and
// only while no stream has been recycled (a respawn draws a new stream).
TEST(SimTime, OneSecondFallsAsFarAtThirtyAndSixtyFramesASecond)
{
    const Settings settings = MakeSettings(1.0, 0.5);
    SimPtr start(gf_sim_create(&settings, 66, 0x5eed));
    SimPtr at30(gf_sim_create(&settings, 66, 0x5eed));
    SimPtr at60(gf_sim_create(&settings, 66, 0x5eed));
    for (int i = 0; i < 30; ++i)
        gf_sim_step(at30.get(), 1.0f / 30);
    for (int i = 0; i < 60; ++i)
        gf_sim_step(at60.get(), 1.0f / 60);

    ASSERT_EQ(at30->streamCount, start->streamCount);
    ASSERT_EQ(at60->streamCount, start->streamCount);
    const float fallPerSecond = (0.5f * 32.5f + 1.5f); // at speed factor 1
    for (int32_t i = 0; i < start->streamCount; ++i) {
        const RainStream& s0 = start->streams[i];
        const RainStream& s30 = at30->streams[i];
        const RainStream& s60 = at60->streams[i];
        ASSERT_EQ(s30.speedFactor, s0.speedFactor) << "stream " << i << " was recycled";
        ASSERT_EQ(s60.speedFactor, s0.speedFactor) << "stream " << i << " was recycled";
        // 60 float subtractions of about 0.3 each from heights below 100: within 1e-3.
        EXPECT_NEAR(s30.y, s60.y, 1e-3f) << "stream " << i;
        EXPECT_NEAR(s0.y - s60.y, fallPerSecond * s0.speedFactor, 1e-3f) << "stream " << i;
    }
}

} // namespace
