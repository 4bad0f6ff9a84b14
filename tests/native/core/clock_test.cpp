// clock_test.cpp - GFClock: a plain float sum for the first hour, then a folded double that keeps
// the phase of its period forever.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "gfclock.h"

namespace {

const double kWavePeriod = 6.283185307179586 / 2.4;

// The change from `before` to `after` as a phase step: folded into (-period/2, period/2].
double PhaseStep(float before, float after, double period)
{
    double step = std::fmod(static_cast<double>(after) - static_cast<double>(before), period);
    if (step > period / 2)
        step -= period;
    if (step <= -period / 2)
        step += period;
    return step;
}

TEST(Clock, EqualsThePlainFloatSumForTheFirstHour)
{
    struct Case {
        const char* name;
        float steps[3]; // repeated in turn
    };
    const Case cases[] = {
        {"60 Hz", {1.0f / 60, 1.0f / 60, 1.0f / 60}},
        {"144 Hz", {1.0f / 144, 1.0f / 144, 1.0f / 144}},
        {"uneven frames", {1.0f / 60, 0.1f, 0.0123f}},
    };
    for (const Case& c : cases) {
        GFClock clock;
        gf_clock_reset(&clock);
        float plain = 0.0f;
        for (int64_t i = 0; plain < 3600.0f; ++i) {
            const float dt = c.steps[i % 3];
            plain += dt;
            const float seconds = gf_clock_advance(&clock, dt, kWavePeriod);
            ASSERT_EQ(seconds, plain) << c.name << " at step " << i;
            ASSERT_EQ(clock.seconds, plain);
        }
    }
}

TEST(Clock, FoldKeepsThePhaseWithoutAJump)
{
    GFClock clock;
    gf_clock_reset(&clock);
    const float dt = 1.0f / 60;
    int folds = 0;
    float before = 0.0f;
    // Three folds: about 3.4 simulated hours.
    while (folds < 3) {
        const float after = gf_clock_advance(&clock, dt, kWavePeriod);
        if (after < before)
            ++folds;
        // Within a float's rounding at 4096 s (2^-12 s) of one step, also across a fold.
        ASSERT_NEAR(PhaseStep(before, after, kWavePeriod), dt, 4.0e-4) << "at " << before << " s";
        ASSERT_LT(after, GF_CLOCK_EXACT_LIMIT + dt);
        before = after;
    }
}

TEST(Clock, StillAdvancesAtTheRightRateAfterThirtyDays)
{
    GFClock clock;
    gf_clock_reset(&clock);
    const float dt = 1.0f / 60;
    const int64_t steps = 30LL * 24 * 3600 * 60;
    for (int64_t i = 0; i < steps; ++i)
        gf_clock_advance(&clock, dt, kWavePeriod);

    // A plain float sum stopped long ago (its steps round to nothing past 2^18 s); the clock still
    // moves by dt per step, measured in phase over ten seconds.
    double moved = 0.0;
    float before = clock.seconds;
    for (int i = 0; i < 600; ++i) {
        const float after = gf_clock_advance(&clock, dt, kWavePeriod);
        moved += PhaseStep(before, after, kWavePeriod);
        before = after;
    }
    EXPECT_NEAR(moved, 600 * static_cast<double>(dt), 1.0e-3);
    EXPECT_GE(clock.seconds, -1.0e-6f);
    EXPECT_LT(clock.seconds, GF_CLOCK_EXACT_LIMIT);
}

} // namespace
