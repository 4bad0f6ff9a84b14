// camera_math_test.cpp - the camera and scene constants against values worked out by hand from
// the look-at and perspective definitions, the tour's easing, and the long-run clocks that feed
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/gfclock.h"
#include "render/camera_math.h"

namespace {

// cot(23 degrees) and -240/239.
const float kHs = 1.0f / std::tan(0.40142572f);
const float kRange = -240.0f / 239.0f;

SceneState Scene(uint32_t width, uint32_t height, float cameraTime, bool panning)
{
    return {width, height, cameraTime, 0.0f, false, panning, false, false, false, 16, 5};
}

void ExpectVec(Vec3 actual, Vec3 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Clip position of a world point: (p, 1) * viewProj.
void Project(const Uniforms& u, Vec3 p, float clip[4])
{
    for (int c = 0; c < 4; ++c)
        clip[c] = p.x * u.viewProj[0 * 4 + c] + p.y * u.viewProj[1 * 4 + c] + p.z * u.viewProj[2 * 4 + c] +
                  u.viewProj[3 * 4 + c];
}

} // namespace

TEST(CameraMath, VectorHelpers)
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

// Eye (0, 0, 48) looking at (0, 0, -8), 16:9: the view is a translation by -48 in z, so
// viewProj = rows (Ws,0,0,0), (0,Hs,0,0), (0,0,range,-1), (0,0,-47*range,48).
TEST(CameraMath, FixedCameraMatrixAndAxes)
{
    Uniforms u = BuildUniforms(Scene(1920, 1080, 123.0f, false));
    const float ws = kHs / (1920.0f / 1080.0f);
    const float expected[16] = {ws, 0, 0, 0, 0, kHs, 0, 0, 0, 0, kRange, -1, 0, 0, -47.0f * kRange, 48};
    for (int n = 0; n < 16; ++n)
        EXPECT_NEAR(u.viewProj[n], expected[n], 1e-5f) << "element " << n;

    ExpectVec({u.camX, u.camY, u.camZ}, {0, 0, 48}, 0.0f, "eye");
    ExpectVec({u.camRX, u.camRY, u.camRZ}, {1, 0, 0}, 0.0f, "right");
    ExpectVec({u.camUX, u.camUY, u.camUZ}, {0, 1, 0}, 0.0f, "up");

    // Depth runs from 0 at the near plane (z = 47) to 1 at the far plane (z = 48 - 240).
    float clip[4];
    Project(u, {0, 0, 47}, clip);
    EXPECT_NEAR(clip[2] / clip[3], 0.0f, 1e-5f);
    Project(u, {0, 0, -192}, clip);
    EXPECT_NEAR(clip[2] / clip[3], 1.0f, 1e-5f);
    // A point on the upper edge of the 46-degree field of view lands on the top of the screen.
    float d = 56.0f;
    Project(u, {0, d * std::tan(0.40142572f), 48 - d}, clip);
    EXPECT_NEAR(clip[1] / clip[3], 1.0f, 1e-5f);
    EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-6f);
}

TEST(CameraMath, AspectRatioAndZeroHeight)
{
    struct Case {
        uint32_t width, height;
        float aspect;
    } cases[] = {{1920, 1080, 1920.0f / 1080.0f}, {320, 0, 320.0f}, {1, 1, 1.0f}, {90, 160, 90.0f / 160.0f}};
    for (const Case& c : cases) {
        Uniforms u = BuildUniforms(Scene(c.width, c.height, 0.0f, false));
        EXPECT_NEAR(u.viewProj[0], kHs / c.aspect, 1e-5f) << c.width << "x" << c.height;
        EXPECT_NEAR(u.viewProj[5], kHs, 1e-6f);
    }
}

// Viewpoint 0: eye (0, 3, 48), target (0, 0, -8). forward = (0, -3, -56) / sqrt(3145),
// right = (1, 0, 0), up = (0, 56, -3) / sqrt(3145).
TEST(CameraMath, TourStartsOnViewpointZero)
{
    Uniforms u = BuildUniforms(Scene(640, 360, 0.0f, true));
    const float len = std::sqrt(3145.0f);
    ExpectVec({u.camX, u.camY, u.camZ}, {0, 3, 48}, 0.0f, "eye");
    ExpectVec({u.camRX, u.camRY, u.camRZ}, {1, 0, 0}, 1e-6f, "right");
    ExpectVec({u.camUX, u.camUY, u.camUZ}, {0, 56 / len, -3 / len}, 1e-6f, "up");

    // The eye maps to the view origin and the target straight ahead at its distance: a clip w
    // equal to that distance, centred on the screen.
    float clip[4];
    Project(u, {0, 0, -8}, clip);
    EXPECT_NEAR(clip[0], 0.0f, 1e-4f);
    EXPECT_NEAR(clip[1], 0.0f, 1e-4f);
    EXPECT_NEAR(clip[3], len, 1e-4f);
}

TEST(CameraMath, TourPath)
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
TEST(CameraMath, TourAtNegativeTimesRepeatsTheLoop)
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

TEST(CameraMath, FixedCameraIgnoresTheClock)
{
    for (float time : {0.0f, 4.0f, 27.3f, 4000.0f}) {
        CameraPose pose = CameraAt(time, false);
        ExpectVec(pose.eye, {0, 0, 48}, 0.0f, "eye");
        ExpectVec(pose.target, {0, 0, -8}, 0.0f, "target");
    }
}

TEST(CameraMath, SwitchesAndConstants)
{
    struct Case {
        bool fog, textured, wireframe, atlasHasView;
        float fogEnabled, texturedOut, wireframeOut;
    } cases[] = {
        {false, false, false, false, 0, 0, 0},
        {true, true, false, true, 1, 1, 0},
        {false, true, false, false, 0, 0, 0}, // no atlas view: never textured
        {false, false, true, true, 0, 0, 1},
        {true, true, true, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SceneState scene = {800, 600, 0.0f, 7.25f, c.fog, false, c.textured, c.wireframe, c.atlasHasView, 16, 10};
        Uniforms u = BuildUniforms(scene);
        EXPECT_EQ(u.fogEnabled, c.fogEnabled);
        EXPECT_EQ(u.textured, c.texturedOut);
        EXPECT_EQ(u.wireframe, c.wireframeOut);
        EXPECT_EQ(u.glyphHalf, 0.7f);
        EXPECT_EQ(u.fogStartDist, 46.0f);
        EXPECT_EQ(u.fogEndDist, 112.0f);
        EXPECT_EQ(u.atlasCols, 16.0f);
        EXPECT_EQ(u.atlasRows, 10.0f);
        EXPECT_EQ(u.time, 7.25f);
        EXPECT_EQ(u.pad0, 0.0f);
        EXPECT_EQ(u.pad1, 0.0f);
    }
}

// For the first hour the renderer's clocks are exactly the plain float sums of the time steps.
TEST(LongRunClock, FirstHourIsThePlainFloatSum)
{
    const float dt = 1.0f / 60.0f;
    GFClock camera, scene;
    gf_clock_reset(&camera);
    gf_clock_reset(&scene);
    float plain = 0.0f;
    for (int n = 0; n < 60 * 3600; ++n) {
        plain += dt;
        ASSERT_EQ(gf_clock_advance(&camera, dt, kCameraTourPeriod), plain) << "step " << n;
        ASSERT_EQ(gf_clock_advance(&scene, dt, kSceneClockPeriod), plain) << "step " << n;
    }
}

// Thirty days of 1/60 s frames. A float sum would have stopped moving long before; the folded
// clocks keep moving at one second per second, and folding never makes the camera or the wave
// phase jump.
TEST(LongRunClock, CameraTourStillMovesAfterThirtyDays)
{
    const float dt = 1.0f / 60.0f;
    const int64_t steps = int64_t(30) * 24 * 3600 * 60; // 155,520,000
    GFClock camera, scene;
    gf_clock_reset(&camera);
    gf_clock_reset(&scene);
    int folds = 0;
    float maxEyeJump = 0.0f, maxWaveJump = 0.0f;
    for (int64_t n = 0; n < steps; ++n) {
        float before = camera.seconds;
        float sceneBefore = scene.seconds;
        gf_clock_advance(&camera, dt, kCameraTourPeriod);
        gf_clock_advance(&scene, dt, kSceneClockPeriod);
        if (camera.seconds < before) {
            // A fold: the pose and the wave phase must continue from where they were.
            ++folds;
            CameraPose a = CameraAt(before, true), b = CameraAt(camera.seconds, true);
            float jump = std::fabs(b.eye.x - a.eye.x) + std::fabs(b.eye.y - a.eye.y) + std::fabs(b.eye.z - a.eye.z);
            maxEyeJump = std::fmax(maxEyeJump, jump);
            float wave = std::fabs(std::sin(scene.seconds * 2.4f) - std::sin(sceneBefore * 2.4f));
            maxWaveJump = std::fmax(maxWaveJump, wave);
        }
    }
    EXPECT_GT(folds, 600); // about one fold per 67 minutes after the first
    // One frame moves the eye at most ~0.15 units (viewpoint 1 -> 2 at peak easing speed).
    EXPECT_LT(maxEyeJump, 0.2f);
    EXPECT_LT(maxWaveJump, 0.05f);
    EXPECT_LT(camera.seconds, GF_CLOCK_EXACT_LIMIT);

    // Speed: one more second of frames advances the clock by one second (modulo the tour).
    float c0 = camera.seconds;
    for (int n = 0; n < 60; ++n)
        gf_clock_advance(&camera, dt, kCameraTourPeriod);
    double advanced = std::fmod(double(camera.seconds) - double(c0) + kCameraTourPeriod, kCameraTourPeriod);
    EXPECT_NEAR(advanced, 1.0, 1e-3);

    // And the camera still tours: over the next 54 s it passes all six viewpoints.
    int seen = 0;
    const Vec3 eyes[6] = {{0, 3, 48}, {15, 7, 45}, {0, 15, 43}, {-15, 6, 45}, {0, -5, 50}, {9, 2, 38}};
    for (int n = 0; n < 54 * 60; ++n) {
        CameraPose pose = CameraAt(gf_clock_advance(&camera, dt, kCameraTourPeriod), true);
        for (int v = 0; v < 6; ++v)
            if (std::fabs(pose.eye.x - eyes[v].x) + std::fabs(pose.eye.y - eyes[v].y) +
                    std::fabs(pose.eye.z - eyes[v].z) < 1e-3f)
                seen |= 1 << v;
    }
    EXPECT_EQ(seen, 0x3F);
}
