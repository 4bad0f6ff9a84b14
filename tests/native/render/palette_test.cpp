// palette_test.cpp - the palettes' trail and head colours: Green (and anything unknown) the core's
// default pair, every other palette its hue at full brightness with a pale head, and a rain given
// a palette's pair writing exactly those two colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfcore.h"
#include "render/palette.h"

namespace {

constexpr float kDefaultTrail[3] = GF_DEFAULT_TRAIL_COLOUR;
constexpr float kDefaultHead[3] = GF_DEFAULT_HEAD_COLOUR;

float Largest(const float c[3]) { return std::max(c[0], std::max(c[1], c[2])); }

} // namespace

TEST(Palette, GreenAndUnknownValuesAreTheCoresDefaultPair)
{
    for (int32_t palette : {int32_t(GF_PALETTE_GREEN), -1, int32_t(GF_PALETTE_COUNT), 1000}) {
        float trail[3], head[3];
        PaletteTrailColour(palette, 0x00FF0000, trail);
        PaletteHeadColour(palette, 0x00FF0000, head);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(trail[i], kDefaultTrail[i]) << palette << " channel " << i;
            EXPECT_EQ(head[i], kDefaultHead[i]) << palette << " channel " << i;
        }
    }
}

// Each palette: the trail has the palette's hue with its largest channel at 1 (so the bloom sees it
// as it sees green), the head is pale (every channel high) and lies kHeadWhiteness of the way from
// the trail to white.
TEST(Palette, TrailsTakeTheHueAndHeadsStayPale)
{
    const struct {
        const char* name;
        int32_t palette;
        int32_t custom;
        float trail[3];
    } cases[] = {
        {"Amber", GF_PALETTE_AMBER, 0, {1.0f, 0.6f, 0.08f}},
        {"Blue", GF_PALETTE_BLUE, 0, {0.15f, 0.55f, 1.0f}},
        {"Red", GF_PALETTE_RED, 0, {1.0f, 0.14f, 0.1f}},
        {"White", GF_PALETTE_WHITE, 0, {0.86f, 0.9f, 1.0f}},
        {"Custom purple", GF_PALETTE_CUSTOM, 0x00602080, {0.75f, 0.25f, 1.0f}},
        {"Custom dark orange, made full bright", GF_PALETTE_CUSTOM, 0x00402000, {1.0f, 0.5f, 0.0f}},
        {"Custom black becomes white", GF_PALETTE_CUSTOM, 0x00000000, {1.0f, 1.0f, 1.0f}},
        {"Custom default green", GF_PALETTE_CUSTOM, Settings().customColor, {25.0f / 255, 1.0f, 66.0f / 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float trail[3], head[3];
        PaletteTrailColour(c.palette, c.custom, trail);
        PaletteHeadColour(c.palette, c.custom, head);
        EXPECT_EQ(Largest(trail), 1.0f);
        EXPECT_EQ(Largest(head), 1.0f);
        EXPECT_GT(std::min(head[0], std::min(head[1], head[2])), 0.75f) << "pale";
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(trail[i], c.trail[i], 1e-6) << i;
            EXPECT_NEAR(head[i], trail[i] + (1.0f - trail[i]) * kHeadWhiteness, 1e-6) << i;
        }
    }
}

// A full rain given a palette's pair writes those two colours and no other; heads are among them.
TEST(Palette, RainWritesExactlyThePalettesTwoColours)
{
    for (int32_t palette : {int32_t(GF_PALETTE_GREEN), int32_t(GF_PALETTE_AMBER), int32_t(GF_PALETTE_CUSTOM)}) {
        SCOPED_TRACE(palette);
        float trail[3], head[3];
        PaletteTrailColour(palette, 0x00602080, trail);
        PaletteHeadColour(palette, 0x00602080, head);
        Settings settings;
        settings.density = 1.0;
        RainSim* sim = gf_sim_create(&settings, 66, 7);
        ASSERT_NE(sim, nullptr);
        gf_sim_set_colours(sim, trail, head);
        for (int n = 0; n < 600; ++n)
            gf_sim_step(sim, 1.0f / 30.0f);
        std::vector<GFGlyphInstance> records(65536);
        const int32_t count = gf_sim_fill_instances(sim, records.data(), 65536);
        gf_sim_destroy(sim);
        ASSERT_GT(count, 1000);
        int heads = 0;
        for (int32_t i = 0; i < count; ++i) {
            const GFGlyphInstance& g = records[i];
            const bool isTrail = g.cr == trail[0] && g.cg == trail[1] && g.cb == trail[2];
            const bool isHead = g.cr == head[0] && g.cg == head[1] && g.cb == head[2];
            ASSERT_TRUE(isTrail || isHead) << i << ": " << g.cr << ", " << g.cg << ", " << g.cb;
            heads += isHead;
        }
        EXPECT_GT(heads, 10);
    }
}
