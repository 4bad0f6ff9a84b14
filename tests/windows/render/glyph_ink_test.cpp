// glyph_ink_test.cpp - the glyph pass draws only where a glyph's ink can land, and the picture is
// byte for byte the one drawn when every fragment of every whole cell is blended.
//
// The reference is the program's own shader text with the shortcut taken out (the fragment that
// covers nothing blended as a no-op instead of discarded), compiled through the renderer's shader
// text seam; the rain and the given glyphs are drawn by both and compared byte by byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com_environment.h"
#include "render/glyph_ink.h"
#include "render/gpu_readback.h"
#include "render/headless_scene.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "render/shader_text.h"

namespace {

const float kStep = 1.0f / 60.0f;

// `text` with `from` replaced by `to`; empty when `from` is not in it.
std::string Replaced(std::string text, const char* from, const char* to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return std::string();
    text.replace(at, strlen(from), to);
    return text;
}

// The program's shader with every fragment blended: the one that covers nothing is not discarded.
std::string ShaderBlendingEveryFragment()
{
    return Replaced(std::string(g_shaderText, g_shaderTextLength), "discard;", "{}");
}

// The program's shader with every quad covering its whole cell.
std::string ShaderWithWholeCells()
{
    return Replaced(std::string(g_shaderText, g_shaderTextLength), "if (cellTexelsOverWidth <= 0.0 ||",
                    "if (true ||");
}

// The lit pixels of a BGRA picture (brightest channel above 40).
int LitPixels(const std::vector<uint8_t>& px)
{
    int lit = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        lit += std::max(px[i], std::max(px[i + 1], px[i + 2])) > 40;
    return lit;
}

// How many pixels of two pictures of one size differ.
int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int differing = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        differing += memcmp(&a[i], &b[i], 4) != 0;
    return differing;
}

// Where two BGRA pictures `width` pixels wide differ most, for a failure's message.
std::string WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width)
{
    size_t worstAt = 0;
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > worst) {
            worst = std::abs(int(a[i]) - int(b[i]));
            worstAt = i;
        }
    const size_t pixel = worstAt / 4;
    char text[160];
    snprintf(text, sizeof text, "at most %d/255, at (%zu, %zu): BGR %d %d %d against %d %d %d", worst,
             pixel % width, pixel / width, a[pixel * 4], a[pixel * 4 + 1], a[pixel * 4 + 2], b[pixel * 4],
             b[pixel * 4 + 1], b[pixel * 4 + 2]);
    return text;
}

// Two renderers of the same settings, one with the program's shader, one with `reference`.
class GlyphInk : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (Renderer* r : {&now_, &reference_})
            r->Shutdown();
    }
    // The rain of `settings` after `steps` frames' time, drawn by both; false when a renderer fails.
    bool DrawRain(const Settings& settings, uint32_t width, uint32_t height, int steps, const std::string& reference)
    {
        now_.Shutdown();
        reference_.Shutdown();
        if (!now_.InitHeadless(width, height, settings, 0))
            return false;
        {
            TestRenderSeams seams;
            seams.UseShaderText(reference);
            if (!reference_.InitHeadless(width, height, settings, 0))
                return false;
        }
        StepRain(now_, steps, kStep);
        StepRain(reference_, steps, kStep);
        for (int n = 0; n < 3; ++n)
            if (!now_.Frame(kStep) || !reference_.Frame(kStep))
                return false;
        nowPixels_ = Pixels(now_);
        referencePixels_ = Pixels(reference_);
        return nowPixels_.size() == size_t(width) * height * 4;
    }
    Renderer now_, reference_;
    std::vector<uint8_t> nowPixels_, referencePixels_;
};

// The rain's pictures: the default, bloom off, another glyph set, the smallest and largest glyphs.
struct RainCase {
    const char* name;
    int32_t bloom, encoding, wireframe;
    double glyphSize;
    uint32_t width, height;
    int steps; // of 1/60 s before the picture
};
const RainCase kRainCases[] = {
    {"default", 1, GF_ENCODING_MATRIX, 0, 0.5, 480, 270, 300},
    {"bloom off, glyphs doubled", 0, GF_ENCODING_MATRIX, 0, 1.0, 480, 270, 300},
    {"another glyph set, glyphs halved, bloom off", 0, GF_ENCODING_HEXADECIMAL, 0, 0.0, 480, 270, 300},
    // Outline edges fade through the faintest coverages: a /shot's whole picture shows them.
    {"wireframe", 1, GF_ENCODING_MATRIX, 1, 0.5, 1280, 720, 900},
};

Settings SettingsOf(const RainCase& c)
{
    Settings s;
    s.bloom = c.bloom;
    s.encoding = c.encoding;
    s.glyphSize = c.glyphSize;
    s.wireframe = c.wireframe;
    return s;
}

} // namespace

// Discarding what covers nothing leaves every byte of the picture as blending it did.
TEST_F(GlyphInk, DiscardingEmptyFragmentsKeepsThePicture)
{
    const std::string reference = ShaderBlendingEveryFragment();
    ASSERT_FALSE(reference.empty()) << "the glyph fragment's discard has moved";
    for (const RainCase& c : kRainCases) {
        ASSERT_TRUE(DrawRain(SettingsOf(c), c.width, c.height, c.steps, reference)) << c.name;
        EXPECT_GT(LitPixels(nowPixels_), 200) << c.name << ": the rain must be on the picture";
        EXPECT_EQ(DifferingPixels(nowPixels_, referencePixels_), 0)
            << c.name << ", " << WorstDifference(nowPixels_, referencePixels_, c.width);
    }
}

// Glyphs of every cell of the Matrix set from 4 to 180 units before the fixed camera's eye, from
// 74 pixels across to under 2 at 320 x 180, the same cells near and far, some overlapping.
std::vector<GFGlyphInstance> GlyphsNearAndFar()
{
    std::vector<GFGlyphInstance> glyphs;
    const float distances[] = {4.0f, 6.5f, 9.0f, 13.0f, 20.0f, 31.0f, 47.0f, 70.0f, 110.0f, 180.0f};
    int cell = 0;
    for (float d : distances) {
        const float spread = d * 0.4f; // about a fifth of the picture's height at that distance
        for (int k = 0; k < 9; ++k, ++cell) {
            const float x = spread * float(k % 3 - 1), y = spread * float(k / 3 - 1) * 0.6f;
            glyphs.push_back({x, y, 48.0f - d, float(cell % 66), 1.2f, 0.3f, 1.0f, 0.5f});
        }
    }
    return glyphs;
}

// The pictures of `glyphs` drawn through the real passes with the program's shader and with
// `reference`, at 320 x 180 with the default look (fog) but a fixed camera and no glow: straight
// into the picture, where the quads are cut to the ink.
bool DrawGivenGlyphs(const std::vector<GFGlyphInstance>& glyphs, const std::string& reference,
                     std::vector<uint8_t>& now, std::vector<uint8_t>& then)
{
    Settings s;
    s.panning = 0;
    s.waves = 0;
    s.bloom = 0;
    HeadlessScene scene;
    if (!scene.Init(320, 180, s) || !scene.Draw(glyphs))
        return false;
    now = scene.Bytes();
    HeadlessScene referenceScene;
    {
        TestRenderSeams seams;
        seams.UseShaderText(reference);
        if (!referenceScene.Init(320, 180, s))
            return false;
    }
    if (!referenceScene.Draw(glyphs))
        return false;
    then = referenceScene.Bytes();
    return !now.empty() && now.size() == then.size();
}

// The largest difference between two BGRA pictures, per channel.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Quads cut to their cells' ink draw what whole cells draw, but for rounding: a cut quad's texture
// coordinates and their derivatives are interpolated from other corners, so a few fragments fetch
// a hair's breadth apart. Measured: at most 8 pixels of 57,600 differ, by at most 2/255, against
// hundreds of pixels and tens of 255ths for a rectangle one texel short or one taken two levels
// too low. Glyphs near, far and in between, and the rain's pictures. Only the picture drawn straight
// (no glow) takes cut quads: with a glow, as by default, and in wireframe it is whole cells', byte
// for byte.
TEST_F(GlyphInk, QuadsCutToTheInkDrawWhatWholeCellsDraw)
{
    const std::string reference = ShaderWithWholeCells();
    ASSERT_FALSE(reference.empty()) << "the glyph vertex shader's choice of whole cells has moved";
    auto expectRounding = [](const std::vector<uint8_t>& now, const std::vector<uint8_t>& then, uint32_t width,
                             const char* name) {
        const int allowed = int(now.size() / 4 / 2000); // 0.05 % of the picture
        EXPECT_LE(DifferingPixels(now, then), allowed) << name << ", " << WorstDifference(now, then, width);
        EXPECT_LE(LargestDifference(now, then), 2) << name << ", " << WorstDifference(now, then, width);
    };
    std::vector<uint8_t> now, then;
    ASSERT_TRUE(DrawGivenGlyphs(GlyphsNearAndFar(), reference, now, then));
    EXPECT_GT(LitPixels(now), 500) << "the glyphs must be on the picture";
    expectRounding(now, then, 320, "glyphs near and far");
    for (const RainCase& c : kRainCases) {
        ASSERT_TRUE(DrawRain(SettingsOf(c), c.width, c.height, c.steps, reference)) << c.name;
        EXPECT_GT(LitPixels(nowPixels_), 200) << c.name << ": the rain must be on the picture";
        if (c.wireframe || c.bloom)
            EXPECT_EQ(DifferingPixels(nowPixels_, referencePixels_), 0) << c.name << ": whole cells";
        else
            expectRounding(nowPixels_, referencePixels_, c.width, c.name);
    }
}

// Every non-zero texel of every level the device made reaches, by its bilinear footprint, only
// into rectangles that hold it: its own level's and every level's above it, in each cell it
// touches. The levels are read back here on their own, not through the atlas's reading.
TEST(GlyphInkRectangles, HoldEveryNonZeroTexelOfEveryLevel)
{
    for (int32_t encoding : {GF_ENCODING_MATRIX, GF_ENCODING_KATAKANA}) {
        Settings s;
        s.encoding = encoding;
        HeadlessScene scene;
        ASSERT_TRUE(scene.Init(64, 64, s));
        const GlyphAtlas& atlas = scene.atlas;
        EXPECT_FALSE(atlas.inkView) << encoding << ": measured before a picture asks";
        ASSERT_TRUE(scene.atlas.MeasureInk(scene.output.Device(), scene.output.Context())) << encoding;
        ASSERT_TRUE(atlas.inkView) << encoding;
        ASSERT_EQ(atlas.ink.size(), size_t(atlas.cols) * atlas.rows * kInkLevels);
        D3D11_TEXTURE2D_DESC desc = {};
        atlas.texture->GetDesc(&desc);
        int lit = 0;
        for (UINT level = 0; level < desc.MipLevels && level < UINT(kInkLevels); ++level) {
            const UINT w = std::max(desc.Width >> level, 1u), h = std::max(desc.Height >> level, 1u);
            const CD3D11_TEXTURE2D_DESC sd = StagingDesc(DXGI_FORMAT_R8_UNORM, w, h);
            Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
            ASSERT_TRUE(SUCCEEDED(scene.output.Device()->CreateTexture2D(&sd, nullptr, &staging)));
            std::vector<uint8_t> texels;
            ASSERT_TRUE(ReadBackTexture(scene.output.Context(), atlas.texture.Get(), level, staging.Get(), 1, texels,
                                        scene.loss));
            for (UINT y = 0; y < h; ++y)
                for (UINT x = 0; x < w; ++x) {
                    if (texels[size_t(y) * w + x] == 0)
                        continue;
                    ++lit;
                    // The footprint in cells of the grid: texel coordinates (i - 0.5, i + 1.5).
                    const double left = (x - 0.5) * atlas.cols / w, right = (x + 1.5) * atlas.cols / w;
                    const double top = (y - 0.5) * atlas.rows / h, bottom = (y + 1.5) * atlas.rows / h;
                    for (int32_t row = std::max(0, int32_t(std::floor(top))); row < atlas.rows && row < bottom; ++row)
                        for (int32_t col = std::max(0, int32_t(std::floor(left))); col < atlas.cols && col < right;
                             ++col) {
                            const double x0 = std::max(0.0, left - col), x1 = std::min(1.0, right - col);
                            const double y0 = std::max(0.0, top - row), y1 = std::min(1.0, bottom - row);
                            for (int32_t above = int32_t(level); above < kInkLevels; ++above) {
                                const InkRect& r = atlas.ink[size_t(row * atlas.cols + col) * kInkLevels + above];
                                ASSERT_TRUE(r.x0 <= x0 && r.y0 <= y0 && r.x1 >= x1 && r.y1 >= y1)
                                    << "encoding " << encoding << ", level " << level << " texel (" << x << ", " << y
                                    << ") in cell " << row * atlas.cols + col << ", rectangle of level " << above
                                    << ": (" << r.x0 << ", " << r.y0 << ") - (" << r.x1 << ", " << r.y1 << ")";
                            }
                        }
                }
        }
        EXPECT_GT(lit, 1000) << "the atlas must hold glyphs";
    }
}
