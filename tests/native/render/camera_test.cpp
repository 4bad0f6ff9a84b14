// camera_test.cpp - the camera's vector helpers, the tour's easing and path (also before its
// start), the fixed camera, and the tour carried on across the folds of its long-run clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/gfclock.h"
#include "render/camera.h"

namespace {

void ExpectVec(Vec3 actual, Vec3 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

} // namespace

TEST(Camera, VectorHelpers)
{
    ExpectVec(Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0.0f, "x cross y");
    ExpectVec(Cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 0.0f, "y cross x");
    ExpectVec(Normalize({3, 0, 4}), {0.6f, 0.0f, 0.8f}, 1e-7f, "3-4-5");
    ExpectVec(Normalize({0, 0, 0}), {0, 0, 0}, 0.0f, "zero stays zero");
    EXPECT_FLOAT_EQ(Dot({1, 2, 3}, {4, -5, 6}), 12.0f);

    Mat4 a = {{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}};
    Mat4 b = {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}};
    Mat4 ab = Multiply(a, b);
    const float expected[16] = {2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 6, 0, 0, 1};
    for (int n = 0; n < 16; ++n)
        EXPECT_FLOAT_EQ(ab.m[n], expected[n]) << "element " << n;
}

TEST(Camera, TourPath)
{
    struct Case {
        float time;
        Vec3 eye, target;
        const char* what;
    } cases[] = {
        {0.0f, {0, 3, 48}, {0, 0, -8}, "start: viewpoint 0"},
        {2.025f, {7.5f, 5, 46.5f}, {-1.5f, 0, -8}, "halfway 0 -> 1 (t = 0.5, s = 0.5)"},
        {4.06f, {15, 7, 45}, {-3, 0, -8}, "move done: viewpoint 1"},
        {8.99f, {15, 7, 45}, {-3, 0, -8}, "still held on viewpoint 1"},
        {9.0f, {15, 7, 45}, {-3, 0, -8}, "next period starts from viewpoint 1"},
        {20.025f, {-7.5f, 10.5f, 44}, {1.5f, -1.5f, -9}, "halfway 2 -> 3"},
        {49.06f, {0, 3, 48}, {0, 0, -8}, "last move ends on viewpoint 0"},
        {54.0f, {0, 3, 48}, {0, 0, -8}, "a whole loop: viewpoint 0"},
        {56.025f, {7.5f, 5, 46.5f}, {-1.5f, 0, -8}, "second loop, halfway 0 -> 1"},
    };
    for (const Case& c : cases) {
        CameraPose pose = CameraAt(c.time, true);
        ExpectVec(pose.eye, c.eye, 2e-4f, c.what);
        ExpectVec(pose.target, c.target, 2e-4f, c.what);
    }
}

// Before the start the tour runs backwards through the same viewpoints: a negative viewpoint index
// wraps into the table instead of reading before it.
TEST(Camera, TourAtNegativeTimesRepeatsTheLoop)
{
    const float times[] = {-0.5f, -9.0f, -13.0f, -51.975f, -54.0f, -100.0f};
    for (float time : times) {
        const CameraPose before = CameraAt(time, true);
        const CameraPose oneLoopLater = CameraAt(time + 54.0f * 2, true);
        const std::string what = "t = " + std::to_string(time);
        ExpectVec(before.eye, oneLoopLater.eye, 2e-4f, what.c_str());
        ExpectVec(before.target, oneLoopLater.target, 2e-4f, what.c_str());
    }
}

TEST(Camera, FixedCameraIgnoresTheClock)
{
    for (float time : {0.0f, 4.0f, 27.3f, 4000.0f}) {
        CameraPose pose = CameraAt(time, false);
        ExpectVec(pose.eye, {0, 0, 48}, 0.0f, "eye");
        ExpectVec(pose.target, {0, 0, -8}, 0.0f, "target");
    }
}

// The camera clock folds by the tour's period about once an hour: across three folds the eye never
// jumps, and afterwards the tour still passes all six viewpoints.
TEST(Camera, TourCarriesOnAcrossClockFolds)
{
    const float dt = 1.0f / 60.0f;
    GFClock camera;
    gf_clock_reset(&camera);
    int folds = 0;
    float maxEyeJump = 0.0f;
    while (folds < 3) {
        const float before = camera.seconds;
        gf_clock_advance(&camera, dt, kCameraTourPeriod);
        if (camera.seconds < before) {
            ++folds;
            const CameraPose a = CameraAt(before, true), b = CameraAt(camera.seconds, true);
            const float jump =
                std::fabs(b.eye.x - a.eye.x) + std::fabs(b.eye.y - a.eye.y) + std::fabs(b.eye.z - a.eye.z);
            maxEyeJump = std::fmax(maxEyeJump, jump);
        }
    }
    // One frame moves the eye at most ~0.15 units (viewpoint 1 -> 2 at peak easing speed).
    EXPECT_LT(maxEyeJump, 0.2f);

    int seen = 0;
    const Vec3 eyes[6] = {{0, 3, 48}, {15, 7, 45}, {0, 15, 43}, {-15, 6, 45}, {0, -5, 50}, {9, 2, 38}};
    for (int n = 0; n < 54 * 60; ++n) {
        const CameraPose pose = CameraAt(gf_clock_advance(&camera, dt, kCameraTourPeriod), true);
        for (int v = 0; v < 6; ++v)
            if (std::fabs(pose.eye.x - eyes[v].x) + std::fabs(pose.eye.y - eyes[v].y) +
                    std::fabs(pose.eye.z - eyes[v].z) < 1e-3f)
                seen |= 1 << v;
    }
    EXPECT_EQ(seen, 0x3F);
}

// The breadth divides the tour's sideways offsets and nothing else; breadth 1 is the tour, bit for
// bit, and the fixed camera looks straight ahead at every breadth.
TEST(Camera, BreadthNarrowsTheTourSideways)
{
    for (float time = 0.0f; time < 54.0f; time += 0.75f) {
        const CameraPose tour = CameraAt(time, true);
        for (float breadth : {1.0f, 1.375f, 2.0f, 4.0f}) {
            const CameraPose pose = CameraAt(time, true, breadth);
            EXPECT_EQ(pose.eye.x, tour.eye.x / breadth) << time;
            EXPECT_EQ(pose.target.x, tour.target.x / breadth) << time;
            EXPECT_EQ(pose.eye.y, tour.eye.y);
            EXPECT_EQ(pose.eye.z, tour.eye.z);
            EXPECT_EQ(pose.target.y, tour.target.y);
            EXPECT_EQ(pose.target.z, tour.target.z);
            const CameraPose fixed = CameraAt(time, false, breadth);
            ExpectVec(fixed.eye, {0, 0, 48}, 0.0f, "fixed eye");
            ExpectVec(fixed.target, {0, 0, -8}, 0.0f, "fixed target");
        }
    }
}
