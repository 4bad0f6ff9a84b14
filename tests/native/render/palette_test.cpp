// palette_test.cpp - the palettes' colour map: built on the colours the core really writes, Green
// left off, each palette's hue dominant, heads pale, and brightness carried through unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfcore.h"
#include "render/palette.h"

namespace {

struct Colour {
    float r, g, b;
};

Colour Mapped(const PaletteParams& params, const float in[3])
{
    float out[3];
    ApplyPalette(params, in, out);
    return {out[0], out[1], out[2]};
}

float Largest(const Colour& c) { return std::max(c.r, std::max(c.g, c.b)); }

} // namespace

// The map is built on two colours; a full rain's records must hold no other.
TEST(Palette, CoreWritesOnlyTheTwoColoursTheMapIsBuiltOn)
{
    Settings settings;
    settings.density = 1.0;
    RainSim* sim = gf_sim_create(&settings, 66, 7);
    ASSERT_NE(sim, nullptr);
    for (int n = 0; n < 600; ++n)
        gf_sim_step(sim, 1.0f / 30.0f);
    std::vector<GFGlyphInstance> records(65536);
    const int32_t count = gf_sim_fill_instances(sim, records.data(), 65536);
    gf_sim_destroy(sim);
    ASSERT_GT(count, 1000);
    int heads = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GFGlyphInstance& g = records[i];
        const bool trail = g.cr == kCoreTrailColour[0] && g.cg == kCoreTrailColour[1] && g.cb == kCoreTrailColour[2];
        const bool head = g.cr == kCoreHeadColour[0] && g.cg == kCoreHeadColour[1] && g.cb == kCoreHeadColour[2];
        ASSERT_TRUE(trail || head) << i << ": " << g.cr << ", " << g.cg << ", " << g.cb;
        heads += head;
    }
    EXPECT_GT(heads, 10);
}

TEST(Palette, GreenAndUnknownValuesLeaveTheMapOff)
{
    for (int32_t palette : {int32_t(GF_PALETTE_GREEN), -1, int32_t(GF_PALETTE_COUNT), 1000}) {
        const PaletteParams params = MakePaletteParams(palette, 0x00FF0000);
        EXPECT_EQ(params.enabled, 0.0f) << palette;
        const Colour c = Mapped(params, kCoreTrailColour);
        EXPECT_EQ(c.r, kCoreTrailColour[0]);
        EXPECT_EQ(c.g, kCoreTrailColour[1]);
        EXPECT_EQ(c.b, kCoreTrailColour[2]);
    }
}

// Each palette: the trail takes the palette's colour with its largest channel at 1 (so the bloom
// sees it as it sees green), the head is pale (every channel high) with the same leading channel,
// and a dimmer glyph is the same colour scaled.
TEST(Palette, TrailsTakeTheHueAndHeadsStayPale)
{
    const struct {
        const char* name;
        int32_t palette;
        int32_t custom;
        int dominant; // 0 red, 1 green, 2 blue; -1 none
    } cases[] = {
        {"Amber", GF_PALETTE_AMBER, 0, 0},
        {"Blue", GF_PALETTE_BLUE, 0, 2},
        {"Red", GF_PALETTE_RED, 0, 0},
        {"White", GF_PALETTE_WHITE, 0, -1},
        {"Custom purple", GF_PALETTE_CUSTOM, 0x00602080, 2},
        {"Custom dark orange, made full bright", GF_PALETTE_CUSTOM, 0x00402000, 0},
        {"Custom black becomes white", GF_PALETTE_CUSTOM, 0x00000000, -1},
        {"Custom default green", GF_PALETTE_CUSTOM, Settings().customColor, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteParams params = MakePaletteParams(c.palette, c.custom);
        EXPECT_EQ(params.enabled, 1.0f);
        float expected[3];
        PaletteTrailColour(c.palette, c.custom, expected);

        const Colour trail = Mapped(params, kCoreTrailColour);
        EXPECT_NEAR(trail.r, expected[0], 1e-5);
        EXPECT_NEAR(trail.g, expected[1], 1e-5);
        EXPECT_NEAR(trail.b, expected[2], 1e-5);
        EXPECT_NEAR(Largest(trail), 1.0f, 1e-5);
        const float channels[3] = {trail.r, trail.g, trail.b};
        for (int i = 0; i < 3; ++i) {
            if (c.dominant >= 0 && i != c.dominant) {
                EXPECT_GT(channels[c.dominant], channels[i] + 0.2f) << i;
            }
        }

        const Colour head = Mapped(params, kCoreHeadColour);
        EXPECT_GT(std::min(head.r, std::min(head.g, head.b)), 0.75f) << "pale";
        EXPECT_NEAR(Largest(head), 1.0f, 1e-5);
        for (int i = 0; i < 3; ++i) {
            const float h[3] = {head.r, head.g, head.b};
            EXPECT_NEAR(h[i], channels[i] + (1.0f - channels[i]) * kHeadWhiteness, 1e-5) << i;
        }

        const float dim[3] = {kCoreTrailColour[0] * 0.3f, kCoreTrailColour[1] * 0.3f, kCoreTrailColour[2] * 0.3f};
        const Colour dimmed = Mapped(params, dim);
        EXPECT_NEAR(dimmed.r, trail.r * 0.3f, 1e-5);
        EXPECT_NEAR(dimmed.g, trail.g * 0.3f, 1e-5);
        EXPECT_NEAR(dimmed.b, trail.b * 0.3f, 1e-5);
    }
}
