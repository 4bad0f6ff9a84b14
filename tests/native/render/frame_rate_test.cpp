// frame_rate_test.cpp - the smoothed frame rate: first sample as is, then a tenth of the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "render/frame_rate.h"

TEST(FrameRate, SmoothingSteps)
{
    struct Case {
        double fps;
        float dt;
        double expected;
    } cases[] = {
        {0.0, 0.5f, 2.0},           // first positive step: 1/dt unchanged
        {2.0, 0.25f, 2.2},          // 2 * 0.9 + 4 * 0.1
        {60.0, 0.1f, 55.0},         // one frame at the frame loop's cap
        {5.0, 0.0f, 5.0},           // no step: unchanged
        {5.0, -0.01f, 5.0},         // a negative step: unchanged
        {0.0, 0.0f, 0.0},           // still no sample
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SmoothFrameRate(c.fps, c.dt), c.expected, 1e-6) << "fps " << c.fps << " dt " << c.dt;
}

// The 32-bit 1/60 is slightly above 1/60: the rate stays just below 60 and the overlay shows 60.
TEST(FrameRate, SixtyHertzStepsShowSixty)
{
    const float dt = 1.0f / 60.0f;
    double fps = 0.0;
    for (int n = 0; n < 600; ++n) {
        fps = SmoothFrameRate(fps, dt);
        ASSERT_LT(fps, 60.0);
        char text[16];
        snprintf(text, sizeof(text), "%.0f", fps);
        ASSERT_STREQ(text, "60") << "frame " << n;
    }
}
