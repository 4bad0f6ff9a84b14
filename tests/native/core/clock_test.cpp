// clock_test.cpp - GFClock: a plain float sum for the first hour, then a folded double that keeps
// the phase of its period forever.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core_test_support.h"
#include "gfclock.h"

namespace {

// The periods the clocks fold by: the brightness waves' (the simulation) and the camera tour's.
const double kWavePeriod = GF_WAVE_PERIOD;
const double kTourPeriod = 54.0;
const struct Period {
    const char* name;
    double period;
} kPeriods[] = {{"waves", kWavePeriod}, {"camera tour", kTourPeriod}};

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
    for (const Period& p : kPeriods) {
        for (const Case& c : cases) {
            GFClock clock;
            gf_clock_reset(&clock);
            float plain = 0.0f;
            for (int64_t i = 0; plain < 3600.0f; ++i) {
                const float dt = c.steps[i % 3];
                plain += dt;
                const float seconds = gf_clock_advance(&clock, dt, p.period);
                ASSERT_EQ(seconds, plain) << p.name << ", " << c.name << " at step " << i;
                ASSERT_EQ(clock.seconds, plain);
            }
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
    for (const Period& p : kPeriods) {
        GFClock clock = ClockAfterThirtyDays(p.period);
        const float dt = 1.0f / 60;
        // A plain float sum stopped long ago (its steps round to nothing past 2^18 s); the clock
        // still moves by dt per step, measured in phase over ten seconds.
        double moved = 0.0;
        float before = clock.seconds;
        for (int i = 0; i < 600; ++i) {
            const float after = gf_clock_advance(&clock, dt, p.period);
            moved += PhaseStep(before, after, p.period);
            before = after;
        }
        EXPECT_NEAR(moved, 600 * static_cast<double>(dt), 1.0e-3) << p.name;
        EXPECT_GE(clock.seconds, -1.0e-6f) << p.name;
        EXPECT_LT(clock.seconds, GF_CLOCK_EXACT_LIMIT) << p.name;
    }
}

// 1/64 s is exact in a float and 4096 s is a whole number of such steps, so the plain sum lands on
// the limit exactly: reaching it (not only passing it) is what switches the clock to folding.
// The fold lands in [0, period), and the folded clock runs on from there below the limit.
TEST(Clock, FoldsOnReachingTheLimitExactlyAndStaysWithinOnePeriod)
{
    for (const Period& c : kPeriods) {
        GFClock clock;
        gf_clock_reset(&clock);
        const float dt = 1.0f / 64;
        const int64_t stepsToLimit = static_cast<int64_t>(GF_CLOCK_EXACT_LIMIT) * 64;
        for (int64_t i = 1; i < stepsToLimit; ++i)
            ASSERT_EQ(gf_clock_advance(&clock, dt, c.period), static_cast<float>(i) / 64) << c.name;
        EXPECT_EQ(clock.folded, 0) << c.name;

        const float atLimit = gf_clock_advance(&clock, dt, c.period);
        EXPECT_EQ(clock.folded, 1) << c.name << ": the clock reached the limit unfolded";
        EXPECT_FLOAT_EQ(atLimit, static_cast<float>(std::fmod(4096.0, c.period))) << c.name;
        EXPECT_GE(atLimit, 0.0f) << c.name;
        EXPECT_LT(static_cast<double>(atLimit), c.period) << c.name;
        for (int i = 0; i < 64 * 600; ++i) {
            const float seconds = gf_clock_advance(&clock, dt, c.period);
            ASSERT_GT(seconds, atLimit) << c.name << " step " << i;
            ASSERT_LT(seconds, GF_CLOCK_EXACT_LIMIT) << c.name << " step " << i;
        }
    }
}

// One step of years, from zero: the folded clock lands on the step's exact remainder by the period.
// For most huge steps the rounded whole-period product of the fold is close enough; the last
// cases are ones where it is off by far more than a period, which only the exact fallback mends.
TEST(Clock, HugeStepsFoldToTheExactRemainder)
{
    const struct Case {
        const char* name;
        float dt;
        double period;
    } cases[] = {
        {"ten million seconds, waves", 1e7f, kWavePeriod},
        {"ten million seconds, camera tour", 1e7f, kTourPeriod},
        {"3e16 s, camera tour", 3e16f, kTourPeriod},
        {"the largest float, waves (fallback)", FLT_MAX, kWavePeriod},
        {"3.4e38 s, camera tour (fallback)", 3.4e38f, kTourPeriod},
    };
    for (const Case& c : cases) {
        GFClock clock;
        gf_clock_reset(&clock);
        const float seconds = gf_clock_advance(&clock, c.dt, c.period);
        EXPECT_EQ(seconds, static_cast<float>(std::fmod(static_cast<double>(c.dt), c.period))) << c.name;
        EXPECT_GE(seconds, 0.0f) << c.name;
        EXPECT_LT(static_cast<double>(seconds), c.period) << c.name;
    }
}

} // namespace
