// scene_constants_test.cpp - the Uniforms record against values worked out by hand from the
// look-at and perspective definitions: matrix, camera axes, aspect, switches and constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render/scene_constants.h"

namespace {

// cot(23 degrees) and -240/239.
const float kHs = 1.0f / std::tan(0.40142572f);
const float kRange = -240.0f / 239.0f;

SceneState Scene(uint32_t width, uint32_t height, float cameraTime, bool panning)
{
    return {width, height, cameraTime, false, panning, false, false, false, 16, 5};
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

// Eye (0, 0, 48) looking at (0, 0, -8), 16:9: the view is a translation by -48 in z, so
// viewProj = rows (Ws,0,0,0), (0,Hs,0,0), (0,0,range,-1), (0,0,-47*range,48).
TEST(SceneConstants, FixedCameraMatrixAndAxes)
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

TEST(SceneConstants, AspectRatioAndZeroHeight)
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
TEST(SceneConstants, TourStartsOnViewpointZero)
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

TEST(SceneConstants, SwitchesAndConstants)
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
        SceneState scene = {800, 600, 0.0f, c.fog, false, c.textured, c.wireframe, c.atlasHasView, 16, 10};
        Uniforms u = BuildUniforms(scene);
        EXPECT_EQ(u.fogEnabled, c.fogEnabled);
        EXPECT_EQ(u.textured, c.texturedOut);
        EXPECT_EQ(u.wireframe, c.wireframeOut);
        EXPECT_EQ(u.glyphHalf, 0.7f);
        EXPECT_EQ(u.fogStartDist, 46.0f);
        EXPECT_EQ(u.fogEndDist, 112.0f);
        EXPECT_EQ(u.atlasCols, 16.0f);
        EXPECT_EQ(u.atlasRows, 10.0f);
        EXPECT_EQ(u.fogDepthWeight, 0.0f);
        EXPECT_EQ(u.cellTexelsOverWidth, 0.0f); // no ink rectangles: whole cells
        EXPECT_EQ(u.cellTexelsOverHeight, 0.0f);
    }
}

// Quads are cut to their cells' ink only where they show the atlas: textured, with an atlas that has
// ink rectangles, not wireframe. The scale is the cell's texels over the drawing's pixels.
TEST(SceneConstants, InkScaleOnlyForTexturedQuadsWithInkRectangles)
{
    struct Case {
        bool textured, wireframe, atlasHasView;
        int32_t inkCellTexels;
        float overWidth, overHeight;
    } cases[] = {
        {true, false, true, 72, 72.0f / 800.0f, 72.0f / 600.0f},
        {true, false, true, 0, 0, 0},   // no ink rectangles
        {true, true, true, 72, 0, 0},   // wireframe: outlines of whole cells
        {false, false, true, 72, 0, 0}, // untextured: solid whole cells
        {true, false, false, 72, 0, 0}, // no atlas view: untextured
    };
    for (const Case& c : cases) {
        SceneState scene = {800, 600, 0.0f, false, false, c.textured, c.wireframe, c.atlasHasView, 16, 10};
        scene.inkCellTexels = c.inkCellTexels;
        const Uniforms u = BuildUniforms(scene);
        EXPECT_EQ(u.cellTexelsOverWidth, c.overWidth) << c.textured << c.wireframe << c.atlasHasView;
        EXPECT_EQ(u.cellTexelsOverHeight, c.overHeight) << c.textured << c.wireframe << c.atlasHasView;
    }
}

namespace {

// Where the ray through the picture's left (edge -1) or right (+1) edge, at mid height, meets the
// rain's near face z = 10: solves (X, Y, 10, 1) * viewProj = clip with clip.x = edge * clip.w and
// clip.y = 0. False when that point lies behind the eye.
bool EdgeOnNearFace(const Uniforms& u, double edge, double& x)
{
    const float* m = u.viewProj;
    auto at = [m](int row, int col) { return static_cast<double>(m[row * 4 + col]); };
    const double zNear = 10.0;
    const double a1 = at(0, 0) - edge * at(0, 3), b1 = at(1, 0) - edge * at(1, 3);
    const double c1 = zNear * (at(2, 0) - edge * at(2, 3)) + at(3, 0) - edge * at(3, 3);
    const double a2 = at(0, 1), b2 = at(1, 1), c2 = zNear * at(2, 1) + at(3, 1);
    const double det = a1 * b2 - a2 * b1;
    x = (-c1 * b2 + c2 * b1) / det;
    const double y = (-a1 * c2 + a2 * c1) / det;
    const double w = x * at(0, 3) + y * at(1, 3) + zNear * at(2, 3) + at(3, 3);
    return w > 0.0;
}

} // namespace

// Wherever the tour takes the camera, at every aspect up to 64:9, the picture's left and right
// edges look into the rain: on the near face they lie inside its half width 38 * breadth. Today's
// 16:9 tour passes the same check (viewpoints 1 and 3 come within 2 units of the ends).
TEST(SceneConstants, TourKeepsThePictureInsideTheRain)
{
    const struct {
        uint32_t width, height;
    } sizes[] = {{1080, 1920}, {1920, 1080}, {1366, 768}, {2560, 1080}, {3440, 1440},
                 {3840, 1080}, {5760, 1080}, {7680, 1080}, {4000, 1080}};
    for (const auto& size : sizes) {
        const double halfWidth = 38.0 * gf_breadth(DrawingAspect(size.width, size.height));
        double widest = 0.0;
        for (int step = 0; step < 54 * 8; ++step) {
            const Uniforms u = BuildUniforms(Scene(size.width, size.height, static_cast<float>(step) * 0.125f, true));
            for (double edge : {-1.0, 1.0}) {
                double x = 0.0;
                ASSERT_TRUE(EdgeOnNearFace(u, edge, x)) << size.width << "x" << size.height;
                widest = std::fmax(widest, std::fabs(x));
                ASSERT_LT(std::fabs(x), halfWidth) << size.width << "x" << size.height << " at " << static_cast<float>(step) * 0.125f
                                                   << " s, edge " << edge;
            }
        }
        // Landscape views come close to the ends (16:9 within 2 units): the check looks where it matters.
        if (size.width > size.height) {
            EXPECT_GT(widest, halfWidth * 0.85) << size.width << "x" << size.height;
        }
    }
}

// Glyph size 0.5 keeps the quad and the fog exactly; 0 halves and 1 doubles the quad.
TEST(SceneConstants, GlyphSizeScalesTheQuad)
{
    const struct {
        double glyphSize;
        float glyphHalf;
    } cases[] = {{0.5, 0.7f}, {0.0, 0.35f}, {1.0, 1.4f}, {0.25, 0.7f * 0.70710677f}, {-1.0, 0.35f}};
    for (const auto& c : cases) {
        SceneState scene = Scene(1920, 1080, 0.0f, false);
        scene.glyphSize = c.glyphSize;
        EXPECT_EQ(BuildUniforms(scene).glyphHalf, c.glyphHalf) << c.glyphSize;
    }
}

// Each switch of the settings reaches its own field of the frame's scene and no other; the size,
// the clock and the atlas come from the arguments.
TEST(SceneConstants, FrameSceneTakesEachSwitchFromItsSetting)
{
    Settings off;
    off.fog = off.panning = off.textured = off.wireframe = 0;
    off.glyphSize = 0.5;
    struct Case {
        const char* what;
        void (*change)(Settings&);
        bool fog, panning, textured, wireframe;
        double glyphSize;
    } cases[] = {
        {"all off", [](Settings&) {}, false, false, false, false, 0.5},
        {"fog", [](Settings& s) { s.fog = 1; }, true, false, false, false, 0.5},
        {"panning", [](Settings& s) { s.panning = 1; }, false, true, false, false, 0.5},
        {"textured", [](Settings& s) { s.textured = 1; }, false, false, true, false, 0.5},
        {"wireframe", [](Settings& s) { s.wireframe = 1; }, false, false, false, true, 0.5},
        {"glyph size", [](Settings& s) { s.glyphSize = 0.25; }, false, false, false, false, 0.25},
    };
    for (const Case& c : cases) {
        Settings settings = off;
        c.change(settings);
        const SceneState scene = FrameScene(settings, 320, 180, 2.5f, true, 16, 5);
        EXPECT_EQ(scene.fog, c.fog) << c.what;
        EXPECT_EQ(scene.panning, c.panning) << c.what;
        EXPECT_EQ(scene.textured, c.textured) << c.what;
        EXPECT_EQ(scene.wireframe, c.wireframe) << c.what;
        EXPECT_EQ(scene.glyphSize, c.glyphSize) << c.what;
        EXPECT_EQ(scene.width, 320u) << c.what;
        EXPECT_EQ(scene.height, 180u) << c.what;
        EXPECT_EQ(scene.cameraTime, 2.5f) << c.what;
        EXPECT_TRUE(scene.atlasHasView) << c.what;
        EXPECT_EQ(scene.atlasCols, 16) << c.what;
        EXPECT_EQ(scene.atlasRows, 5) << c.what;
    }
    EXPECT_FALSE(FrameScene(off, 1, 1, 0.0f, false, 16, 1).atlasHasView);
}
