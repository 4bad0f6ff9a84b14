// renderer_test.cpp - the Renderer in process under Direct3D 11: headless pictures read back from
// the final target, the effect of each drawing switch on the pixels, the log lines of
// initialisation and of a shader that does not compile, and resizing of headless and windowed
// renderers.
//
// The pixel tests draw glyph instances of their own through the real passes of a renderer's parts
// (headless_scene.h), with the fixed camera at (0, 0, 48) looking down -z, so every glyph's place
// and size on screen is known. Other shader texts and the swap chain's answers come through the
// renderer's seams (render_test_seams.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com_environment.h"
#include "log_file.h"
#include "render/headless_scene.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "render/shader_bytecode.h"
#include "render/shader_text.h"
#include "test_window.h"

namespace {

const float kStep = 1.0f / 60.0f;

// Untextured, no fog, no bloom, fixed camera: solid squares whose colour is exactly the glyph's.
Settings PlainSettings()
{
    Settings s;
    s.fog = 0;
    s.waves = 0;
    s.panning = 0;
    s.textured = 0;
    s.wireframe = 0;
    s.showFPS = 0;
    s.bloom = 0;
    s.hdr = 0;
    return s;
}

GFGlyphInstance Glyph(float x, float y, float z, float bright, float r, float g, float b)
{
    return {x, y, z, 0.0f, bright, r, g, b};
}

struct Picture {
    uint32_t width, height;
    std::vector<uint8_t> px;
    const uint8_t* At(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
    int Max(int x, int y) const // brightest channel of B, G, R
    {
        const uint8_t* p = At(x, y);
        return std::max(p[0], std::max(p[1], p[2]));
    }
};

Picture Draw(HeadlessScene& scene, const std::vector<GFGlyphInstance>& glyphs)
{
    EXPECT_TRUE(scene.Draw(glyphs));
    return {scene.output.Width(), scene.output.Height(), scene.Bytes()};
}

class HeadlessRenderer : public ::testing::Test {
protected:
    bool Init(const Settings& settings, uint32_t width, uint32_t height)
    {
        return r_.InitHeadless(width, height, settings, 0);
    }
    void TearDown() override { r_.Shutdown(); }
    Renderer r_;
};

// One 320 x 180 scene for all pixel tests (a device costs seconds under software rendering);
// each test sets the switches it needs. A glyph 8 units in front of the eye is a square of about
// 37 pixels in the centre.
class GlyphPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scene_ = new HeadlessScene;
        if (!scene_->Init(320, 180, PlainSettings())) {
            delete scene_;
            scene_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(scene_); }
    static Picture With(const Settings& s, const std::vector<GFGlyphInstance>& glyphs)
    {
        scene_->settings = s;
        return Draw(*scene_, glyphs);
    }
    static const GlyphAtlas& Atlas() { return scene_->atlas; }
    static HeadlessScene* scene_;
};
HeadlessScene* GlyphPixels::scene_ = nullptr;

} // namespace

TEST_F(HeadlessRenderer, InitialisesFramesAndLogsTheReadyLine)
{
    LogTail log;
    Settings s; // the defaults: textured, fog, waves, bloom
    ASSERT_TRUE(Init(s, 160, 90));
    EXPECT_TRUE(r_.IsReady());
    EXPECT_EQ(r_.Width(), 160u);
    EXPECT_EQ(r_.Height(), 90u);

    const GlyphAtlas& a = r_.Atlas();
    const std::string line = FormatLogText(LOG_RENDERER_READY, 160u, 90u, a.glyphCount, a.cols, a.rows, a.view ? 1 : 0, 1);
    std::string text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // None of the renderer's fallbacks.
    EXPECT_EQ(text.find(LOG_RENDERER_NO_OVERLAY), std::string::npos) << text;
    EXPECT_EQ(text.find(LogLineStart(LOG_RENDERER_INSTANCE_BUFFER_FAILED)), std::string::npos) << text;
    EXPECT_EQ(text.find(LOG_ATLAS_BUILD_FAILED), std::string::npos) << text;

    // A few real frames, untextured so the rain shows whatever the fonts: every pixel opaque.
    s.textured = 0;
    r_.ApplySettings(s);
    for (int n = 0; n < 30; ++n)
        ASSERT_TRUE(r_.Frame(kStep));
    Picture p = {160, 90, Pixels(r_)};
    ASSERT_EQ(p.px.size(), 160u * 90u * 4u);
    int lit = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            ASSERT_EQ(p.At(x, y)[3], 255) << x << "," << y;
            lit += p.Max(x, y) > 0;
        }
    EXPECT_GT(lit, 10);
    EXPECT_NEAR(r_.Statistics().framesPerSecond, 60.0, 0.01);
    EXPECT_FLOAT_EQ(r_.Statistics().cameraSeconds, 30 * kStep);
}

TEST_F(HeadlessRenderer, ZeroSizeBecomesOneByOne)
{
    ASSERT_TRUE(Init(Settings(), 0, 0));
    EXPECT_EQ(r_.Width(), 1u);
    EXPECT_EQ(r_.Height(), 1u);
    EXPECT_TRUE(r_.Frame(kStep));
    EXPECT_EQ(Pixels(r_).size(), 4u);
}

// The bloom targets are a quarter of the drawing's size, never less than one pixel, made at the
// first size and again at each new one (as a resize and a rebuild at a new size make them).
TEST(PipelineTargets, BloomTargetsAreAQuarterOfTheDrawingAndNeverEmpty)
{
    Settings s = PlainSettings();
    s.bloom = 1;
    HeadlessScene scene;
    ASSERT_TRUE(scene.Init(0, 0, s));
    const struct {
        uint32_t width, height, bloomWidth, bloomHeight;
    } sizes[] = {
        {1, 1, 1, 1}, // a 0 x 0 drawing is drawn at 1 x 1
        {160, 90, 40, 22}, {1921, 1081, 480, 270}, {300, 151, 75, 37}, {7, 5, 1, 1}, {320, 200, 80, 50},
    };
    for (const auto& size : sizes) {
        if (size.width != scene.output.Width() || size.height != scene.output.Height()) {
            ASSERT_TRUE(scene.pipeline.CreateTargets(size.width, size.height));
        }
        HeadlessScene::PostPass passes[HeadlessScene::kMaxPostPasses];
        ASSERT_EQ(scene.PostPasses(passes), 4);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(passes[n].width, size.bloomWidth) << size.width << "x" << size.height << ", pass " << n;
            EXPECT_EQ(passes[n].height, size.bloomHeight) << size.width << "x" << size.height << ", pass " << n;
        }
        EXPECT_EQ(passes[3].width, size.width);
        EXPECT_EQ(passes[3].height, size.height);
    }
}

TEST_F(GlyphPixels, UntexturedGlyphIsASolidSquareOfItsColour)
{
    Settings s = PlainSettings();
    Picture p = With(s, {Glyph(0, 0, 40, 1.0f, 0.2f, 1.0f, 0.6f)});
    // Inside: exactly the colour (B, G, R = 0.6, 1.0, 0.2) and opaque.
    for (int dy = -14; dy <= 14; dy += 7)
        for (int dx = -14; dx <= 14; dx += 7) {
            const uint8_t* c = p.At(160 + dx, 90 + dy);
            EXPECT_NEAR(c[0], 153, 1);
            EXPECT_NEAR(c[1], 255, 1);
            EXPECT_NEAR(c[2], 51, 1);
            EXPECT_EQ(c[3], 255);
        }
    // Outside the 37-pixel square: black.
    for (int d : {-24, 24}) {
        EXPECT_EQ(p.Max(160 + d, 90), 0);
        EXPECT_EQ(p.Max(160, 90 + d), 0);
    }
    // No glyphs: a black, opaque picture.
    Picture empty = With(s, {});
    for (size_t n = 0; n < empty.px.size(); n += 4) {
        ASSERT_EQ(empty.px[n] | empty.px[n + 1] | empty.px[n + 2], 0);
        ASSERT_EQ(empty.px[n + 3], 255);
    }
}

// Glyphs are blended premultiplied, src + dst * (1 - src alpha), in the order of the instance list;
// over black that looks the same as overwriting, so these glyphs lie on top of another one.
TEST_F(GlyphPixels, LaterGlyphsBlendOverEarlierOnesPremultiplied)
{
    Settings s = PlainSettings();
    const GFGlyphInstance red = Glyph(0, 0, 40, 1.0f, 1.0f, 0.0f, 0.0f);
    // Half as bright, so half covering: (0, 0.5, 0) with alpha 0.5 over the red.
    Picture p = With(s, {red, Glyph(0, 0, 40, 0.5f, 0.0f, 1.0f, 0.0f)});
    for (int d : {-14, 0, 14}) {
        const uint8_t* c = p.At(160 + d, 90 - d);
        EXPECT_EQ(c[0], 0);
        EXPECT_NEAR(c[1], 128, 1); // 0.5 green
        EXPECT_NEAR(c[2], 128, 1); // 1.0 red * (1 - 0.5)
    }

    // Textured, a glyph in an empty atlas cell covers nothing: the glyph behind it shows unchanged.
    s.textured = 1;
    ASSERT_GT(Atlas().rows * Atlas().cols, Atlas().glyphCount);
    GFGlyphInstance empty = Glyph(0, 0, 40, 1.0f, 0.0f, 1.0f, 0.0f);
    empty.cell = static_cast<float>(Atlas().glyphCount);
    const Picture alone = With(s, {red});
    const Picture covered = With(s, {red, empty});
    ASSERT_EQ(covered.px.size(), alone.px.size());
    int lit = 0, changed = 0;
    for (size_t n = 0; n < alone.px.size(); n += 4) {
        lit += alone.px[n + 2] > 64;
        changed += memcmp(&alone.px[n], &covered.px[n], 4) != 0;
    }
    EXPECT_GT(lit, 50); // the red glyph is there to be covered
    EXPECT_EQ(changed, 0);
}

// Textured, a glyph's coverage comes from its atlas cell: part of the square for a glyph, nothing
// for a cell beyond the glyph set (Matrix has 66 glyphs in 5 rows of 16: cells 66 to 79 are empty).
TEST_F(GlyphPixels, TexturedGlyphTakesCoverageFromItsCell)
{
    ASSERT_TRUE(Atlas().view);
    ASSERT_EQ(Atlas().glyphCount, 66);
    Settings s = PlainSettings();
    s.textured = 1;
    auto litPixels = [](const Picture& p) {
        int lit = 0;
        for (int y = 60; y < 120; ++y)
            for (int x = 130; x < 190; ++x)
                lit += p.Max(x, y) > 64;
        return lit;
    };
    GFGlyphInstance glyph = Glyph(0, 0, 40, 1.0f, 1, 1, 1);
    glyph.cell = 40;
    const int drawn = litPixels(With(s, {glyph}));
    glyph.cell = 75;
    const int empty = litPixels(With(s, {glyph}));
    s.textured = 0;
    const int solid = litPixels(With(s, {glyph}));

    EXPECT_GT(solid, 1000);
    EXPECT_GT(drawn, 40);
    EXPECT_LT(drawn, solid / 2);
    EXPECT_EQ(empty, 0);
}

TEST_F(GlyphPixels, WireframeDrawsOutlines)
{
    Settings s = PlainSettings();
    s.wireframe = 1;
    s.textured = 1; // the outline wins over the atlas
    // 4 units from the eye: a square of about 74 pixels, an outline of about 3.
    Picture p = With(s, {Glyph(0, 0, 44, 1.0f, 1.0f, 1.0f, 1.0f)});
    EXPECT_EQ(p.Max(160, 90), 0) << "interior";
    EXPECT_EQ(p.Max(160 + 20, 90 - 20), 0) << "interior";

    // Along the middle row, light only near the square's two edges.
    int first = -1, last = -1, lit = 0;
    for (int x = 0; x < 320; ++x)
        if (p.Max(x, 90) > 128) {
            if (first < 0)
                first = x;
            last = x;
            ++lit;
        }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(last - first, 73, 3);
    EXPECT_LE(lit, 12);
    EXPECT_EQ(p.Max(first, 90), 255);
    EXPECT_EQ(p.Max(last, 90), 255);
}

TEST_F(GlyphPixels, FogDarkensFarGlyphsOnly)
{
    // Near glyph at distance 8 (left), far glyph at distance 88 (centre): fog 1 and about 0.30.
    const std::vector<GFGlyphInstance> glyphs = {Glyph(-4, 0, 40, 1.0f, 1, 1, 1), Glyph(0, 0, -40, 1.0f, 1, 1, 1)};
    Settings s = PlainSettings();
    Picture clear = With(s, glyphs);
    s.fog = 1;
    Picture fogged = With(s, glyphs);

    // Near glyph centre: x = 160 - 4/8 * Hs * 90 = 54.
    EXPECT_EQ(clear.Max(54, 90), 255);
    EXPECT_EQ(fogged.Max(54, 90), 255);
    // Far glyph: 1 - smoothstep(46, 112, 88) = 0.3005 of full white.
    EXPECT_EQ(clear.Max(160, 90), 255);
    EXPECT_NEAR(fogged.Max(160, 90), 0.3005 * 255, 4);
}

TEST_F(GlyphPixels, BloomSpreadsLightAroundBrightGlyphs)
{
    const std::vector<GFGlyphInstance> glyphs = {Glyph(0, 0, 40, 1.55f, 0.78f, 1.0f, 0.82f)};
    Settings s = PlainSettings();
    Picture off = With(s, glyphs);
    s.bloom = 1;
    s.bloomIntensity = 1.0;
    Picture on = With(s, glyphs);

    // Just outside the 37-pixel square: black without bloom, a glow with it.
    for (int d : {22, 26}) {
        EXPECT_EQ(off.Max(160 + d, 90), 0);
        EXPECT_EQ(off.Max(160, 90 - d), 0);
        EXPECT_GT(on.Max(160 + d, 90), 8) << d;
        EXPECT_GT(on.Max(160, 90 - d), 8) << d;
    }
    // Far from the glyph nothing glows.
    EXPECT_EQ(on.Max(10, 10), 0);
}

// Without a glow the glyphs go straight into the 8-bit picture. Its blends clamp at white and
// round to 8 bits each, where the FP16 scene kept them until the copy; so the two ways agree except
// where a glyph lies over light brighter than white.
TEST_F(GlyphPixels, WithoutAGlowGlyphsAreDrawnStraightIntoThePicture)
{
    Settings s = PlainSettings();
    const GFGlyphInstance head = Glyph(0, 0, 40, 1.55f, 0.78f, 1.0f, 0.82f);
    const GFGlyphInstance dim = Glyph(0.5f, -0.5f, 39, 0.4f, 0.1f, 1.0f, 0.26f);
    const std::vector<GFGlyphInstance> others = {Glyph(-3, 1, 30, 1.1f, 0.1f, 1.0f, 0.26f),
                                                 Glyph(5, -2, 0, 0.8f, 0.1f, 1.0f, 0.26f)};
    auto worstDifference = [](const Picture& a, const Picture& b) {
        EXPECT_EQ(a.px.size(), b.px.size());
        int worst = 0;
        for (size_t n = 0; n < std::min(a.px.size(), b.px.size()); ++n)
            worst = std::max(worst, std::abs(int(a.px[n]) - int(b.px[n])));
        return worst;
    };
    auto throughScene = [&](const std::vector<GFGlyphInstance>& glyphs) {
        scene_->settings = s;
        EXPECT_TRUE(scene_->DrawThroughScene(glyphs));
        return Picture{scene_->output.Width(), scene_->output.Height(), scene_->Bytes()};
    };

    // Overlapping, the bright head last (nothing lies over it): the same picture either way, and
    // the same as a glow of intensity 0.
    std::vector<GFGlyphInstance> headOnTop = others;
    headOnTop.push_back(dim);
    headOnTop.push_back(head);
    const Picture straight = With(s, headOnTop);
    EXPECT_LE(worstDifference(straight, throughScene(headOnTop)), 1);
    s.bloom = 1;
    s.bloomIntensity = 0.0;
    EXPECT_LE(worstDifference(straight, With(s, headOnTop)), 1);
    s.bloom = 0;

    // The dim glyph over the head: 0.4 of its colour over 0.6 of the head's light, which the 8-bit
    // picture has already clamped to white and the scene has not (B, G, R).
    const std::vector<GFGlyphInstance> dimOnTop = {head, dim};
    const Picture clampedPicture = With(s, dimOnTop);
    const uint8_t* clamped = clampedPicture.At(160, 90);
    EXPECT_NEAR(clamped[0], (0.104 + 0.6) * 255, 1);
    EXPECT_EQ(clamped[1], 255);
    EXPECT_NEAR(clamped[2], (0.04 + 0.6) * 255, 1);
    const Picture keptPicture = throughScene(dimOnTop);
    const uint8_t* kept = keptPicture.At(160, 90);
    EXPECT_NEAR(kept[0], (0.104 + 0.6 * 1.55 * 0.82) * 255, 1);
    EXPECT_EQ(kept[1], 255);
    EXPECT_NEAR(kept[2], (0.04 + 0.6 * 1.55 * 0.78) * 255, 1);
}

// The rain of a minute with the default settings but no glow, drawn straight and through the
// scene's copy. Heads brighter than white overlap other glyphs only here and there; elsewhere a
// pixel under several translucent glyphs may round its 8-bit blends one step apart.
TEST(StraightPicture, DefaultRainWithoutAGlowKeepsItsLook)
{
    Settings s;
    s.bloom = 0;
    Renderer r;
    ASSERT_TRUE(r.InitHeadless(640, 360, s, 0));
    StepRain(r, 60 * 60, kStep);
    const std::vector<GFGlyphInstance> records = RainRecords(r);
    r.Shutdown();
    HeadlessScene scene;
    ASSERT_TRUE(scene.Init(640, 360, s));
    ASSERT_TRUE(scene.Draw(records));
    const std::vector<uint8_t> straight = scene.Bytes();
    ASSERT_TRUE(scene.DrawThroughScene(records));
    const std::vector<uint8_t> copied = scene.Bytes();
    ASSERT_EQ(straight.size(), size_t(640) * 360 * 4);
    ASSERT_EQ(copied.size(), straight.size());

    int worst = 0, differing = 0, beyondAStep = 0, lit = 0;
    for (size_t n = 0; n < straight.size(); n += 4) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(straight[n + c]) - int(copied[n + c])));
        worst = std::max(worst, d);
        differing += d > 0;
        beyondAStep += d > 1;
        lit += std::max({copied[n], copied[n + 1], copied[n + 2]}) > 32;
    }
    const double pixels = 640.0 * 360.0;
    printf("straight against the scene's copy: largest difference %d/255; %.3f %% of the pixels differ, "
           "%.3f %% by more than 1/255\n",
           worst, 100.0 * differing / pixels, 100.0 * beyondAStep / pixels);
    EXPECT_LE(worst, 16);
    EXPECT_LE(beyondAStep / pixels, 0.04);
    EXPECT_LE(differing / pixels, 0.10);
    EXPECT_GT(lit, 640 * 360 / 20); // there is rain to compare
}

// The quarter-size bloom keeps the look of the former half-size chain, rebuilt in every run from
// the pipeline's bright pass and composite and the former blur (never a stored picture): the
// rain of a renderer after a minute with the default settings, at two sizes. Tolerance per colour channel: at
// most 4/255 anywhere and 0.5/255 on average. At 320 x 180 the textured glyphs are too small to
// glow, so there every glyph is a solid square of light, the hardest case for a quarter-size glow.
TEST(BloomChain, QuarterSizeKeepsTheFormerGlow)
{
    const struct {
        uint32_t width, height;
        int32_t textured;
    } sizes[] = {{320, 180, 0}, {1280, 720, 1}};
    for (const auto& size : sizes) {
        Settings s; // defaults: textured, fog, waves, bloom
        s.textured = size.textured;
        Renderer r;
        ASSERT_TRUE(r.InitHeadless(size.width, size.height, s, 0));
        StepRain(r, 60 * 60, kStep);
        HeadlessScene scene;
        ASSERT_TRUE(scene.Init(size.width, size.height, s));
        ASSERT_TRUE(scene.DrawGlyphs(RainRecords(r)));
        r.Shutdown();

        HeadlessScene::PostPass passes[HeadlessScene::kMaxPostPasses];
        scene.RunPostPasses(passes, scene.PostPasses(passes));
        const std::vector<uint8_t> current = scene.Bytes();

        HeadlessScene::HalfSizeBloom former;
        ASSERT_TRUE(scene.MakeHalfSizeBloom(former));
        scene.RunPostPasses(former.passes, former.kPasses);
        const std::vector<uint8_t> reference = scene.Bytes();

        scene.settings.bloom = 0;
        scene.RunPostPasses(passes, scene.PostPasses(passes));
        const std::vector<uint8_t> plain = scene.Bytes();
        ASSERT_EQ(current.size(), size_t(size.width) * size.height * 4);
        ASSERT_EQ(reference.size(), current.size());
        ASSERT_EQ(plain.size(), current.size());
        int worst = 0, strongestGlow = 0;
        double sum = 0.0;
        for (size_t n = 0; n < current.size(); ++n) {
            if (n % 4 == 3) {
                ASSERT_EQ(current[n], 255);
                continue;
            }
            const int d = std::abs(int(current[n]) - int(reference[n]));
            worst = std::max(worst, d);
            sum += d;
            strongestGlow = std::max(strongestGlow, int(reference[n]) - int(plain[n]));
        }
        const double mean = sum / (double(current.size()) * 3.0 / 4.0);
        printf("%ux%u: largest difference %d/255, mean %.4f/255, strongest glow %d/255\n", size.width,
               size.height, worst, mean, strongestGlow);
        EXPECT_LE(worst, 4) << size.width << "x" << size.height;
        EXPECT_LE(mean, 0.5) << size.width << "x" << size.height;
        // The comparison means something only where there is a glow to keep.
        EXPECT_GT(strongestGlow, 10) << size.width << "x" << size.height;
    }
}

// Nothing of it changes: the picture, glow included, is that of a twin never asked to resize.
TEST_F(HeadlessRenderer, ResizeDoesNothingWhenHeadless)
{
    Settings s = PlainSettings();
    s.bloom = 1;
    ASSERT_TRUE(Init(s, 160, 90));
    Renderer twin;
    ASSERT_TRUE(twin.InitHeadless(160, 90, s, 0));
    LogTail log;
    r_.Resize(320, 200);
    r_.Resize(0, 0);
    EXPECT_TRUE(r_.IsReady());
    EXPECT_EQ(r_.Width(), 160u);
    EXPECT_EQ(r_.Height(), 90u);
    StepRain(r_, 600, kStep);
    StepRain(twin, 600, kStep);
    EXPECT_TRUE(r_.Frame(kStep));
    EXPECT_TRUE(twin.Frame(kStep));
    const std::vector<uint8_t> picture = Pixels(r_);
    EXPECT_EQ(picture.size(), 160u * 90u * 4u);
    EXPECT_TRUE(picture == Pixels(twin)) << "the resize changed the picture";
    EXPECT_EQ(log.Text(), "");
    twin.Shutdown();
}

// Turning the glow on makes the scene and bloom targets the straight picture does without, and
// turning it off again gives the straight picture back, byte for byte.
TEST_F(HeadlessRenderer, GlowTurnedOnAndOffFollowsWithItsTargets)
{
    Settings s = PlainSettings();
    ASSERT_TRUE(Init(s, 160, 90));
    StepRain(r_, 10 * 60, kStep);
    ASSERT_TRUE(r_.Frame(0.0f));
    const std::vector<uint8_t> straight = Pixels(r_);

    s.bloom = 1;
    s.bloomIntensity = 1.0;
    r_.ApplySettings(s);
    ASSERT_TRUE(r_.Frame(0.0f));
    const std::vector<uint8_t> glowing = Pixels(r_);
    ASSERT_EQ(glowing.size(), straight.size());
    int brighter = 0, darker = 0, lit = 0;
    for (size_t n = 0; n < straight.size(); n += 4)
        for (size_t c = 0; c < 3; ++c) {
            brighter += glowing[n + c] > straight[n + c] + 2;
            darker += glowing[n + c] + 2 < straight[n + c];
            lit += straight[n + c] > 64;
        }
    EXPECT_GT(lit, 50);
    EXPECT_GT(brighter, 50); // the glow, over every glyph
    EXPECT_EQ(darker, 0);

    s.bloom = 0;
    r_.ApplySettings(s);
    ASSERT_TRUE(r_.Frame(0.0f));
    EXPECT_EQ(Pixels(r_), straight);
}

TEST_F(HeadlessRenderer, SettingsAndShutdown)
{
    Settings s = PlainSettings();
    ASSERT_TRUE(Init(s, 64, 36));
    const int32_t matrixGlyphs = r_.Atlas().glyphCount;

    LogTail log;
    s.speed = 0.5; // same glyph set: no atlas build
    r_.ApplySettings(s);
    EXPECT_EQ(log.Text().find(LogLineStart(LOG_ATLAS_BUILT)), std::string::npos);
    s.encoding = 1; // "Binary": the atlas is rebuilt
    r_.ApplySettings(s);
    EXPECT_NE(log.Text().find(LogLineStart(LOG_ATLAS_BUILT)), std::string::npos);
    EXPECT_EQ(r_.Atlas().encoding, 1);
    EXPECT_EQ(r_.Atlas().glyphCount, 2);
    EXPECT_EQ(r_.CurrentSettings().speed, 0.5);
    EXPECT_NE(matrixGlyphs, 2);
    EXPECT_TRUE(r_.Frame(kStep));

    r_.Shutdown();
    r_.Shutdown(); // harmless twice
    EXPECT_FALSE(r_.IsReady());
    const float clock = r_.Statistics().cameraSeconds;
    EXPECT_FALSE(r_.Frame(kStep));
    EXPECT_EQ(r_.Statistics().cameraSeconds, clock); // not ready: the clocks stand still

    // Not ready: only the copy of the settings changes, no atlas build.
    s.encoding = 5;
    r_.ApplySettings(s);
    EXPECT_EQ(r_.CurrentSettings().encoding, 5);
    EXPECT_EQ(r_.Atlas().encoding, 1);
}

// A shader text that does not compile fails the initialisation with the compiler's message; the
// entry points after the failing one are not compiled.
TEST(RendererShaders, CompileFailureIsLoggedWithTheCompilerMessage)
{
    struct Case {
        std::string text;
        const char* failing;
        const char* notReached;
    };
    std::string renamed(g_shaderText, g_shaderTextLength);
    renamed.replace(renamed.find("FSQuad fullscreen_vertex("), 25, "FSQuad fullscreen_vertax(");
    const Case cases[] = {
        {"float4 glyph_vertex( : SV_Position { return 0; }", "glyph_vertex", "glyph_fragment"},
        {renamed, "fullscreen_vertex", "bloom_threshold"},
    };
    for (const Case& c : cases) {
        TestRenderSeams seams;
        seams.UseShaderText(c.text);
        LogTail log;
        Renderer r;
        EXPECT_FALSE(r.InitHeadless(32, 32, PlainSettings(), 0));
        EXPECT_FALSE(r.IsReady());

        const std::string text = log.Text();
        const size_t at = text.find(LogLineStart(LOG_SHADER_COMPILE_FAILED));
        ASSERT_NE(at, std::string::npos) << text;
        const std::string line = text.substr(at, text.find("\r\n", at) - at);
        // The entry point, the code in eight hex digits, then the compiler's own text.
        const std::vector<std::vector<std::string>> fields = LogLineFields(line, LOG_SHADER_COMPILE_FAILED);
        ASSERT_EQ(fields.size(), 1u) << line;
        EXPECT_EQ(fields[0][0], c.failing) << line;
        EXPECT_EQ(fields[0][1].size(), 8u) << line;
        const std::string& message = fields[0][2];
        EXPECT_NE(message, LOG_SHADER_NO_MESSAGE);
        EXPECT_NE(text.compare(at + line.size() + 2, 2, "\r\n"), 0) << "a blank line follows: " << text;
        EXPECT_FALSE(message.empty());
        for (const std::vector<std::string>& failure : LogLineFields(text, LOG_SHADER_COMPILE_FAILED))
            EXPECT_NE(failure[0], c.notReached) << text;
        EXPECT_EQ(text.find(LogLineStart(LOG_RENDERER_READY)), std::string::npos) << text;
    }
}

// After every resize the window shows exactly what the renderer's parts draw at the new size from
// the same rain (headless_scene.h): the back buffer, the scene and the bloom targets all followed
// it (PipelineTargets gives the bloom's sizes). Bloom is on, so that its targets count.
TEST(WindowedRenderer, InitFrameAndResize)
{
    HWND window = MakeTestWindow(200, 120);
    ASSERT_NE(window, nullptr);
    {
        TestRenderSeams seams;
        seams.KeepPresentedPictures();
        Settings s = PlainSettings();
        s.hdr = 1; // no display counts as HDR here: still 8-bit BGRA
        s.bloom = 1;
        s.bloomIntensity = 1.0;
        LogTail log;
        Renderer r;
        ASSERT_TRUE(r.InitForWindow(window, s, 0));
        EXPECT_EQ(r.Width(), 200u);
        EXPECT_EQ(r.Height(), 120u);
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_EQ(seams.BufferFormat(), DXGI_FORMAT_B8G8R8A8_UNORM);
        const std::vector<std::vector<std::string>> ready = LogLineFields(log.Text(), LOG_RENDERER_READY);
        ASSERT_EQ(ready.size(), 1u) << log.Text();
        EXPECT_EQ(ready[0][6], "0") << "headless";
        EXPECT_EQ(log.Text().find(LOG_OUTPUT_HDR_DETECTED), std::string::npos);
        StepRain(r, 300, kStep); // the rain on screen

        struct Step {
            uint32_t width, height;
            uint32_t expectWidth, expectHeight;
        } steps[] = {
            {1921, 1081, 1921, 1081},
            {1921, 1081, 1921, 1081}, // same size: nothing happens
            {0, 0, 1, 1},
            {300, 151, 300, 151},
            {7, 5, 7, 5},
        };
        HeadlessScene scene;
        ASSERT_TRUE(scene.Init(1, 1, s));
        for (const Step& st : steps) {
            SCOPED_TRACE(testing::Message() << st.width << "x" << st.height);
            r.Resize(st.width, st.height);
            EXPECT_TRUE(r.IsReady());
            EXPECT_EQ(r.Width(), st.expectWidth);
            EXPECT_EQ(r.Height(), st.expectHeight);
            ASSERT_TRUE(r.Frame(kStep));
            ASSERT_TRUE(scene.Resize(st.expectWidth, st.expectHeight));
            ASSERT_TRUE(scene.Draw(RainRecords(r)));
            const std::vector<uint8_t> expected = scene.Bytes();
            ASSERT_EQ(expected.size(), size_t(st.expectWidth) * st.expectHeight * 4);
            EXPECT_TRUE(seams.PresentedPicture() == expected) << "another picture than at the new size";
        }
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_EQ(log.Text().find(LOG_RENDERER_RESIZE_FAILED), std::string::npos);
        EXPECT_FALSE(r.SaveScreenshot(L"never-written.png"));

        // After Shutdown a resize recreates the targets but does not make it ready again.
        r.Shutdown();
        r.Resize(180, 100);
        EXPECT_EQ(r.Width(), 180u);
        EXPECT_FALSE(r.IsReady());
        EXPECT_FALSE(r.Frame(kStep));
    }
    DestroyWindow(window);
}

TEST(WindowedRenderer, EmptyClientAreaGivesOneByOne)
{
    HWND window = MakeTestWindow(0, 0);
    ASSERT_NE(window, nullptr);
    {
        Renderer r;
        ASSERT_TRUE(r.InitForWindow(window, PlainSettings(), 0));
        EXPECT_EQ(r.Width(), 1u);
        EXPECT_EQ(r.Height(), 1u);
        EXPECT_TRUE(r.Frame(kStep));
        r.Shutdown();
    }
    DestroyWindow(window);
}

// Frames per second of headless frames at 1280 x 720 with the default rain, bloom on and off.
// A measurement, not a check: run with --gtest_also_run_disabled_tests.
TEST(RendererSpeed, DISABLED_HeadlessFramesPerSecond)
{
    for (int bloom : {1, 0}) {
        Settings s; // defaults
        s.bloom = bloom;
        Renderer r;
        ASSERT_TRUE(r.InitHeadless(1280, 720, s, 0));
        StepRain(r, 60 * 60, kStep); // a minute of rain: the screen is full
        for (int n = 0; n < 3; ++n)
            r.Frame(kStep); // warm up
        const int frames = 20;
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        for (int n = 0; n < frames; ++n)
            r.Frame(kStep);
        Pixels(r); // wait for the GPU
        QueryPerformanceCounter(&t1);
        double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
        printf("1280x720 bloom=%d, %d glyphs: %d frames in %.2f s = %.2f fps\n", bloom, r.Statistics().glyphs,
               frames, seconds, frames / seconds);
        r.Shutdown();
    }
}

// The shader text is compiled once per process: every later renderer, on its own device, creates
// its shaders from the same bytecode and draws.
TEST(RendererShaders, OneCompilePerTextForEveryRenderer)
{
    // A text no earlier test compiled, so this test sees its one compile.
    const std::string text = std::string(g_shaderText, g_shaderTextLength) + "\n// one compile per process\n";
    TestRenderSeams seams;
    seams.UseShaderText(text);
    Renderer first, second;
    ASSERT_TRUE(first.InitHeadless(32, 32, PlainSettings(), 0));
    const ShaderBytecode* kept = CompiledShaderBytecode(text.c_str(), text.size());
    ASSERT_NE(kept, nullptr);
    const ID3DBlob* vertex = kept->entryPoint[0].Get();
    ASSERT_TRUE(second.InitHeadless(48, 24, PlainSettings(), 0));
    // A second compile would have replaced the kept blobs.
    EXPECT_EQ(CompiledShaderBytecode(text.c_str(), text.size())->entryPoint[0].Get(), vertex);
    EXPECT_TRUE(first.Frame(kStep));
    EXPECT_TRUE(second.Frame(kStep));
    first.Shutdown();
    second.Shutdown();
}

// Occlusion never ends the run: a Present that reports it makes IsOccluded true, and IsOccluded
// asks again with a test Present (which shows nothing) until the window can be seen; drawing then
// goes on. Minimising itself, whatever the bench's Present answers, ends nothing either; that a
// minimised window is not drawn is the shell's rule (frame_loop_test).
//
// Flip-model swap chains on Windows never say a window is occluded, wined3d does for a minimised
// window and DXVK does not, so the renderer's side of the rule is then tested on the Present seam's
// answer alone.
TEST(WindowedRenderer, OcclusionReportedByPresentLastsUntilATestPresentSeesTheWindow)
{
    HWND window = MakeTestWindow(160, 120, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_NE(window, nullptr);
    {
        Renderer r;
        ASSERT_TRUE(r.InitForWindow(window, PlainSettings(), 0));
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_FALSE(r.IsOccluded());
        ShowWindow(window, SW_MINIMIZE);
        EXPECT_TRUE(r.Frame(kStep)) << "minimising must not end the run";
        ShowWindow(window, SW_RESTORE);
        EXPECT_FALSE(r.IsOccluded()) << "restored, the window can be seen";
        EXPECT_TRUE(r.Frame(kStep));

        TestRenderSeams seams;
        seams.SetOcclusion(Occlusion::Visible);
        EXPECT_FALSE(r.IsOccluded()) << "nothing reported yet";
        EXPECT_EQ(seams.TestPresents(), 0) << "a test Present only after an occluded one";
        seams.SetOcclusion(Occlusion::Occluded);
        EXPECT_TRUE(r.Frame(kStep)) << "occlusion must not end the run";
        EXPECT_TRUE(r.IsOccluded());
        EXPECT_TRUE(r.IsOccluded());
        EXPECT_EQ(seams.TestPresents(), 2);
        seams.SetOcclusion(Occlusion::Visible);
        EXPECT_FALSE(r.IsOccluded());
        EXPECT_FALSE(r.IsOccluded());
        EXPECT_EQ(seams.TestPresents(), 3) << "once seen, no more test Presents";
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_FALSE(r.IsOccluded());
        EXPECT_EQ(seams.Presents(), 2);
        r.Shutdown();
    }
    DestroyWindow(window);
}
