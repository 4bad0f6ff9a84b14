// renderer_colour_test.cpp - colour in the Renderer under Direct3D 11: the palettes' pictures, the
// default picture unchanged by them, and the final pass's encoding for an FP16 scRGB swap chain.
//
// Wine reports no HDR display, so the HDR path is reached through a renderer's drawing parts
// (headless_scene.h) whose final target is an FP16 texture and whose output encoding is set as an
// HDR swap chain would set it. Known scene values (solid glyphs of one grey, no fog, no bloom) are
// read back and compared with the formula of hdr_output.h.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "com_environment.h"
#include "render/display_white_level.h"
#include "render/hdr_output.h"
#include "render/palette.h"
#include "render/headless_scene.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "render/shader_text.h"

namespace {

const float kStep = 1.0f / 60.0f;
constexpr uint32_t kWidth = 160, kHeight = 90;

Settings PlainSettings()
{
    Settings s;
    s.fog = s.waves = s.panning = s.textured = s.wireframe = s.showFPS = s.bloom = s.hdr = 0;
    return s;
}

// A glyph 8 units before the eye: a solid square of about 18 pixels around the centre.
GFGlyphInstance Glyph(float bright, const float colour[3])
{
    return {0.0f, 0.0f, 40.0f, 0.0f, bright, colour[0], colour[1], colour[2]};
}

float HalfToFloat(uint16_t h)
{
    const int sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return sign ? -value : value;
}

struct Rgb {
    float r, g, b;
};

// The colour of the centre pixel of an FP16 picture.
Rgb CentreOfScRgb(HeadlessScene& scene)
{
    const std::vector<uint8_t> bytes = scene.Bytes();
    if (bytes.empty())
        return {NAN, NAN, NAN};
    uint16_t half[4];
    memcpy(half, &bytes[((kHeight / 2) * size_t(kWidth) + kWidth / 2) * 8], sizeof half);
    return {HalfToFloat(half[0]), HalfToFloat(half[1]), HalfToFloat(half[2])};
}

// The program's shader as it was before the output encoding: its call taken out.
std::string ShaderWithoutOutputStep()
{
    std::string text(g_shaderText, g_shaderTextLength);
    const char* from = "EncodeForOutput(s + bl * post.x)";
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return std::string();
    text.replace(at, strlen(from), "(s + bl * post.x)");
    return text;
}

// Every record of the running rain (waves off) has the palette's trail colour, or its head colour
// at the heads' brightness, and there are heads among them.
void ExpectRecordsInPalette(const Renderer& r, int32_t palette, int32_t custom)
{
    float trail[3], head[3];
    PaletteTrailColour(palette, custom, trail);
    PaletteHeadColour(palette, custom, head);
    const std::vector<GFGlyphInstance> records = RainRecords(r);
    ASSERT_GT(records.size(), 100u) << "the rain must be falling";
    int heads = 0;
    for (const GFGlyphInstance& g : records) {
        const float* want = g.bright == 1.55f ? head : trail; // only heads are that bright
        heads += want == head;
        ASSERT_EQ(g.cr, want[0]);
        ASSERT_EQ(g.cg, want[1]);
        ASSERT_EQ(g.cb, want[2]);
    }
    EXPECT_GT(heads, 0);
}

// Renderers for the rain's records and pictures; a scene of a renderer's parts for given glyphs.
class RendererColour : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (Renderer* r : {&a_, &b_})
            r->Shutdown();
    }
    Renderer a_, b_;
    HeadlessScene scene_;
};

} // namespace

// Green, the default, on an 8-bit target: every byte of a full rain (atlas, fog, waves, bloom) is
// what the shader without the output step draws.
TEST_F(RendererColour, DefaultPictureIsByteForByteThePictureWithoutTheOutputStep)
{
    const std::string before = ShaderWithoutOutputStep();
    ASSERT_FALSE(before.empty()) << "the shader's output call has moved";
    Settings s; // the defaults: Green
    ASSERT_EQ(s.palette, GF_PALETTE_GREEN);
    ASSERT_TRUE(a_.InitHeadless(kWidth, kHeight, s, 0));
    {
        TestRenderSeams seams;
        seams.UseShaderText(before);
        ASSERT_TRUE(b_.InitHeadless(kWidth, kHeight, s, 0));
    }
    // Five seconds of rain, then frames drawn by both.
    StepRain(a_, 300, kStep);
    StepRain(b_, 300, kStep);
    for (int n = 0; n < 10; ++n) {
        ASSERT_TRUE(a_.Frame(kStep));
        ASSERT_TRUE(b_.Frame(kStep));
    }
    const std::vector<uint8_t> now = Pixels(a_), then = Pixels(b_);
    ASSERT_EQ(now.size(), size_t(kWidth) * kHeight * 4);
    int lit = 0;
    for (size_t i = 0; i < now.size(); i += 4)
        lit += std::max(now[i], std::max(now[i + 1], now[i + 2])) > 40;
    EXPECT_GT(lit, 50) << "the rain must be on the picture";
    EXPECT_TRUE(now == then) << "the default picture changed";
}

// Each palette reaches the rain's records as its trail and head colours; its trail glyph on screen
// has the palette's colour and leading channel, and a head stays pale.
TEST_F(RendererColour, EachPaletteColoursTrailsAndKeepsHeadsPale)
{
    Settings s = PlainSettings();
    ASSERT_TRUE(a_.InitHeadless(kWidth, kHeight, s, 0));
    ASSERT_TRUE(scene_.Init(kWidth, kHeight, s));
    StepRain(a_, 300, kStep); // the rain on screen
    // A palette in the first settings is applied from the start.
    s.palette = GF_PALETTE_CUSTOM;
    s.customColor = 0x00C000C0;
    ASSERT_TRUE(b_.InitHeadless(kWidth, kHeight, s, 0));
    StepRain(b_, 300, kStep);
    {
        SCOPED_TRACE("initialised with Custom magenta");
        ExpectRecordsInPalette(b_, s.palette, s.customColor);
    }
    const struct {
        const char* name;
        int32_t palette;
        int32_t custom;
        int dominant; // index into B, G, R bytes; -1: none (white)
    } cases[] = {
        {"Green", GF_PALETTE_GREEN, 0, 1},    {"Amber", GF_PALETTE_AMBER, 0, 2},
        {"Blue", GF_PALETTE_BLUE, 0, 0},      {"Red", GF_PALETTE_RED, 0, 2},
        {"White", GF_PALETTE_WHITE, 0, -1},   {"Custom magenta", GF_PALETTE_CUSTOM, 0x00C000C0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.palette = c.palette;
        s.customColor = c.custom;
        a_.ApplySettings(s);
        ExpectRecordsInPalette(a_, c.palette, c.custom);
        float expected[3], expectedHead[3];
        PaletteTrailColour(c.palette, c.custom, expected); // R, G, B
        PaletteHeadColour(c.palette, c.custom, expectedHead);

        scene_.Draw({Glyph(1.0f, expected)});
        std::vector<uint8_t> px = scene_.Bytes();
        const uint8_t* trail = &px[((kHeight / 2) * size_t(kWidth) + kWidth / 2) * 4];
        EXPECT_NEAR(trail[2], expected[0] * 255, 1.5);
        EXPECT_NEAR(trail[1], expected[1] * 255, 1.5);
        EXPECT_NEAR(trail[0], expected[2] * 255, 1.5);
        for (int i = 0; i < 3; ++i) {
            if (c.dominant >= 0 && i != c.dominant) {
                EXPECT_GT(trail[c.dominant], trail[i] + 50) << "channel " << i;
            }
        }

        scene_.Draw({Glyph(1.0f, expectedHead)});
        px = scene_.Bytes();
        const uint8_t* head = &px[((kHeight / 2) * size_t(kWidth) + kWidth / 2) * 4];
        EXPECT_GT(std::min(head[0], std::min(head[1], head[2])), 185) << "pale head";
    }
}

// The FP16 scRGB final pass: known scene values through the sRGB curve, times SDR white / 80,
// within 1e-3 (relative above 1); the same through the bloom's composite at intensity 0.
TEST_F(RendererColour, ScRgbOutputIsLinearLightAtSdrWhite)
{
    Settings s = PlainSettings();
    ASSERT_TRUE(scene_.Init(kWidth, kHeight, s));
    const OutputEncoding encoding = MakeHdrOutputEncoding(240.0f, 0.0f); // white 3.0, no limit
    ASSERT_TRUE(scene_.UseScRgbTarget(encoding));

    const float grey[3] = {1.0f, 1.0f, 1.0f};
    // Black, a dim trail on the straight part of the curve, one on the power part, mid grey, SDR
    // white and a bright head: all exact in FP16.
    const float values[] = {0.0f, 0.03125f, 0.0625f, 0.5f, 1.0f, 2.0f};
    for (int bloom = 0; bloom <= 1; ++bloom) {
        s.bloom = bloom;
        s.bloomIntensity = 0.0;
        scene_.settings = s;
        for (float v : values) {
            scene_.Draw({Glyph(v, grey)});
            const Rgb got = CentreOfScRgb(scene_);
            float want[3] = {v, v, v};
            EncodeOutputColour(encoding, want);
            const float tolerance = 1e-3f * std::max(1.0f, want[0]);
            EXPECT_NEAR(got.r, want[0], tolerance) << "value " << v << " bloom " << bloom;
            EXPECT_NEAR(got.g, want[1], tolerance) << "value " << v << " bloom " << bloom;
            EXPECT_NEAR(got.b, want[2], tolerance) << "value " << v << " bloom " << bloom;
        }
    }
    // SDR white lands at the user's white level: 240 nits.
    scene_.Draw({Glyph(1.0f, grey)});
    EXPECT_NEAR(CentreOfScRgb(scene_).g * kScRgbNits, 240.0f, 0.25f);
}

// Highlights above SDR white bend toward the display's peak and never reach it; values up to SDR
// white are not touched by the limit.
TEST_F(RendererColour, ScRgbHighlightsAreLimitedSmoothlyToThePeak)
{
    Settings s = PlainSettings();
    ASSERT_TRUE(scene_.Init(kWidth, kHeight, s));
    const OutputEncoding encoding = MakeHdrOutputEncoding(200.0f, 400.0f); // white 2.5, peak 5
    ASSERT_TRUE(scene_.UseScRgbTarget(encoding));
    const float grey[3] = {1.0f, 1.0f, 1.0f};

    // 0.5 and 1.0 are below the knee; 1.25 to 2.0 bend; 4 and 8 (linear 53 and 250 times SDR
    // white's light) end at the peak instead of far beyond it.
    float previous = 0.0f;
    for (float v : {0.5f, 1.0f, 1.25f, 1.5f, 2.0f, 4.0f, 8.0f}) {
        scene_.Draw({Glyph(v, grey)});
        const float got = CentreOfScRgb(scene_).g;
        float want[3] = {v, v, v};
        EncodeOutputColour(encoding, want);
        EXPECT_NEAR(got, want[1], 1e-3f * std::max(1.0f, want[1])) << v;
        if (v <= 2.0f) {
            EXPECT_GT(got, previous) << v << ": brighter input, brighter output";
            EXPECT_LT(got, encoding.peak) << v;
        } else {
            EXPECT_NEAR(got, encoding.peak, 1e-3f * encoding.peak) << v;
        }
        if (v > 1.0f) {
            EXPECT_LT(got, SrgbToLinearExtended(v) * encoding.whiteScale) << v << ": limited";
        }
        previous = got;
    }
}

// Wine has no SDR white level to report; on Windows the answer is a plausible level. Either way the
// query must not fail loudly.
TEST(DisplayWhiteLevel, PrimaryMonitorGivesAPlausibleLevelOrNone)
{
    const POINT origin = {0, 0};
    float nits = -1.0f;
    if (QuerySdrWhiteNits(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), nits)) {
        EXPECT_GE(nits, 80.0f);
        EXPECT_LE(nits, 1000.0f);
    } else {
        EXPECT_EQ(nits, -1.0f);
    }
    EXPECT_FALSE(QuerySdrWhiteNits(nullptr, nits));
}
