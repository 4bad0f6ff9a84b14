// glyph_ink_test.cpp - the glyph pass draws only where a glyph's ink can land, and the picture is
// byte for byte the one drawn when every fragment of every whole cell is blended.
//
// The reference is the program's own shader text with the shortcut taken out (the fragment that
// covers nothing blended as a no-op instead of discarded), compiled through the renderer's shader
// text seam; the rain and the given glyphs are drawn by both and compared byte by byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "com_environment.h"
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
    {"another glyph set, glyphs halved", 1, GF_ENCODING_HEXADECIMAL, 0, 0.0, 480, 270, 300},
    // Outline edges fade through the faintest coverages: a /shot's whole picture shows them.
    {"wireframe", 1, GF_ENCODING_MATRIX, 1, 0.5, 1280, 720, 900},
};

} // namespace

// Discarding what covers nothing leaves every byte of the picture as blending it did.
TEST_F(GlyphInk, DiscardingEmptyFragmentsKeepsThePicture)
{
    const std::string reference = ShaderBlendingEveryFragment();
    ASSERT_FALSE(reference.empty()) << "the glyph fragment's discard has moved";
    for (const RainCase& c : kRainCases) {
        Settings s;
        s.bloom = c.bloom;
        s.encoding = c.encoding;
        s.glyphSize = c.glyphSize;
        s.wireframe = c.wireframe;
        ASSERT_TRUE(DrawRain(s, c.width, c.height, c.steps, reference)) << c.name;
        EXPECT_GT(LitPixels(nowPixels_), 200) << c.name << ": the rain must be on the picture";
        EXPECT_EQ(DifferingPixels(nowPixels_, referencePixels_), 0) << c.name;
    }
}
