// core_layout_test.cpp - the rain's layout for wide pictures and glyph sizes: the breadth and
// glyph-scale rules, the stream and row counts they give, streams across the whole breadth, the
// same rain from the same seed, breadth and size, and when an aspect change respawns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core_test_support.h"
#include "gfcore.h"
#include "gfsim_internal.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

SimPtr Create(double density, double aspect, double glyphSize, uint64_t seed = 5)
{
    Settings settings = MakeSettings(density);
    settings.glyphSize = glyphSize;
    SimPtr sim(gf_sim_create(&settings, 66, seed));
    if (sim)
        gf_sim_set_aspect(sim.get(), aspect);
    return sim;
}

std::vector<GFGlyphInstance> Fill(const RainSim* sim)
{
    std::vector<GFGlyphInstance> out(static_cast<size_t>(gf_sim_instance_bound(sim)));
    out.resize(static_cast<size_t>(gf_sim_fill_instances(sim, out.data(), static_cast<int32_t>(out.size()))));
    return out;
}

TEST(Layout, BreadthRule)
{
    const struct {
        double aspect;
        float breadth;
    } cases[] = {
        {9.0 / 16.0, 1.0f}, {4.0 / 3.0, 1.0f}, {1920.0 / 1080.0, 1.0f}, {1280.0 / 720.0, 1.0f},
        {1366.0 / 768.0, 1.0f},  // within 1% of 16:9: today's rain
        {1.01 * 16 / 9, 1.0f},   // the edge of that band
        {16.0 / 10.0, 1.0f},
        {2560.0 / 1080.0, 1.375f}, // "21:9": 1.333 rounded up to an eighth
        {3440.0 / 1440.0, 1.375f},
        {3840.0 / 1080.0, 2.0f},   // 32:9 exactly, not an eighth more
        {5760.0 / 1080.0, 3.0f},   // 48:9
        {7680.0 / 1080.0, 4.0f},   // 64:9
        {11520.0 / 1080.0, 4.0f},  // capped
        {kInf, 4.0f},
        {0.0, 1.0f}, {-3.0, 1.0f}, {-kInf, 1.0f}, {kNaN, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_breadth(c.aspect), c.breadth) << "aspect " << c.aspect;
    // Just past the band, the breadth is the next eighth up: the box is never narrower than the view.
    EXPECT_EQ(gf_breadth(1.0101 * 16 / 9), 1.125f);
    for (double aspect = 1.0; aspect < 13.0; aspect += 0.01)
        ASSERT_GE(gf_breadth(aspect) * (16.0 / 9.0), std::fmin(aspect, 64.0 / 9.0) / 1.01) << aspect;
}

TEST(Layout, GlyphScaleRule)
{
    const struct {
        double glyphSize;
        float scale;
    } cases[] = {
        {0.5, 1.0f}, {0.0, 0.5f}, {1.0, 2.0f}, {0.25, 0.70710677f}, {0.75, 1.4142135f},
        {0.1, static_cast<float>(std::exp2(-0.8))}, {0.9, static_cast<float>(std::exp2(0.8))},
        {-0.5, 0.5f}, {7.0, 2.0f}, {-kInf, 0.5f}, {kInf, 2.0f}, {kNaN, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_glyph_scale(c.glyphSize), c.scale) << "glyph size " << c.glyphSize;
    // Geometric between the ends: never falling as the slider rises.
    for (double g = 0.0; g < 1.0; g += 0.001)
        ASSERT_LE(gf_glyph_scale(g), gf_glyph_scale(g + 0.001)) << g;
}

// Streams per unit of width stay the density's; the screen stays as full at every glyph size
// (count / s^2) and a stream spans the same height (rows * spacing).
TEST(Layout, StreamAndRowCountsFollowDensityBreadthAndSize)
{
    const struct {
        double density, aspect, glyphSize;
        int32_t streams, rows;
        float halfWidth, rowSpacing;
    } cases[] = {
        {0.42, 16.0 / 9, 0.5, 413, 38, 38.0f, 1.55f},      // today's rain
        {0.42, 9.0 / 16, 0.5, 413, 38, 38.0f, 1.55f},
        {0.42, 48.0 / 9, 0.5, 1239, 38, 114.0f, 1.55f},
        {0.42, 21.0 / 9, 0.5, 568, 38, 52.25f, 1.55f},     // 413 * 1.375 = 567.9
        {0.42, 16.0 / 9, 0.0, 1652, 76, 38.0f, 0.775f},
        {0.42, 16.0 / 9, 1.0, 103, 19, 38.0f, 3.1f},       // 413 / 4 = 103.25
        {0.0, 16.0 / 9, 1.0, 15, 19, 38.0f, 3.1f},
        {1.0, 64.0 / 9, 0.0, GF_MAX_STREAM_COUNT, GF_MAX_ROW_COUNT, 152.0f, 0.775f}, // the most
        {1.0, 1e9, 0.5, 3600, 38, 152.0f, 1.55f},
        {1e300, 32.0 / 9, 0.25, 3600, 54, 76.0f, 1.55f * 0.70710677f},
    };
    for (const auto& c : cases) {
        SimPtr sim = Create(c.density, c.aspect, c.glyphSize);
        ASSERT_TRUE(sim);
        SCOPED_TRACE(testing::Message() << "density " << c.density << " aspect " << c.aspect
                                        << " glyph size " << c.glyphSize);
        EXPECT_EQ(sim->streamCount, c.streams);
        EXPECT_EQ(sim->volume.rowCount, c.rows);
        EXPECT_EQ(sim->volume.halfWidth, c.halfWidth);
        EXPECT_FLOAT_EQ(sim->volume.rowSpacing, c.rowSpacing);
        EXPECT_NEAR(static_cast<float>(c.rows) * sim->volume.rowSpacing, 38 * 1.55f, 1.55f * 0.5f);
        EXPECT_EQ(gf_sim_instance_bound(sim.get()), c.streams * std::min(c.rows, 38));
        // Trails keep their glyph counts; the cells fit the stride.
        for (int32_t s = 0; s < sim->streamCount; ++s) {
            ASSERT_GE(sim->streams[s].trailLength, 9);
            ASSERT_LE(sim->streams[s].trailLength, 38);
        }
        EXPECT_GE(sim->cellCapacity, static_cast<int64_t>(c.streams) * c.rows);
    }
}

// After the warm-up every sixteenth of the box's width holds drawn glyphs, at every breadth and
// size, and none lies outside the box; the fill never needs more than its bound.
TEST(Layout, StreamsCoverTheWholeBreadth)
{
    const struct {
        double aspect, glyphSize;
    } cases[] = {{9.0 / 16, 0.5}, {16.0 / 9, 0.5}, {21.0 / 9, 0.5}, {32.0 / 9, 0.5}, {48.0 / 9, 0.5},
                 {64.0 / 9, 0.5}, {48.0 / 9, 0.0}, {48.0 / 9, 1.0}, {16.0 / 9, 1.0}};
    for (const auto& c : cases) {
        SimPtr sim = Create(0.42, c.aspect, c.glyphSize);
        ASSERT_TRUE(sim);
        for (int i = 0; i < 60 * 40; ++i) // 40 s at the default speed: the rain has filled the box
            gf_sim_step(sim.get(), 1.0f / 60);
        const float halfWidth = sim->volume.halfWidth;
        int perStrip[16] = {};
        const std::vector<GFGlyphInstance> records = Fill(sim.get());
        ASSERT_LE(records.size(), static_cast<size_t>(gf_sim_instance_bound(sim.get())));
        for (const GFGlyphInstance& r : records) {
            // Above the default glyph size the box widens with depth (LargeGlyphsKeepRain...).
            const float widen = (sim->volume.spreadEyeZ - r.pz) * sim->volume.spreadPerDepth;
            const float bound = halfWidth * (widen > 1.0f ? widen : 1.0f);
            ASSERT_GE(r.px, -bound);
            ASSERT_LT(r.px, bound);
            ++perStrip[static_cast<int>((r.px + bound) / (2 * bound) * 16)];
        }
        const int average = static_cast<int>(records.size() / 16);
        for (int strip = 0; strip < 16; ++strip)
            EXPECT_GT(perStrip[strip], average / 4) << "aspect " << c.aspect << " glyph size " << c.glyphSize
                                                    << " strip " << strip << " of 16";
    }
}

// The picture a camera at the tour's rest pose (eye (0, 0, 48) looking down -z, 46 degrees high)
// sees of a 16:9 rain after 900 frames: at glyph sizes above the default the streams are fewer, and
// the box widens with depth so that every twentieth of the picture's width keeps rain.
TEST(Layout, LargeGlyphsKeepRainInEveryTwentiethOfThePicture)
{
    const double tanHalfFov = std::tan(0.80285144 / 2);
    for (double glyphSize : {0.5, 0.75, 1.0}) {
        SimPtr sim = Create(0.5, 16.0 / 9, glyphSize);
        ASSERT_TRUE(sim);
        for (int i = 0; i < 900; ++i)
            gf_sim_step(sim.get(), 1.0f / 60);
        int perTwentieth[20] = {};
        int seen = 0;
        for (const GFGlyphInstance& r : Fill(sim.get())) {
            const double across = r.px / ((48.0 - r.pz) * tanHalfFov * 16.0 / 9); // -1 .. 1 in view
            const double up = r.py / ((48.0 - r.pz) * tanHalfFov);
            if (!(across >= -1.0 && across < 1.0 && up >= -1.0 && up < 1.0))
                continue;
            ++perTwentieth[static_cast<int>((across + 1.0) * 10.0)];
            ++seen;
        }
        for (int strip = 0; strip < 20; ++strip)
            EXPECT_GT(perTwentieth[strip], 0) << "glyph size " << glyphSize << " twentieth " << strip;
        for (int strip : {0, 19}) { // the edges as the middle
            EXPECT_GT(perTwentieth[strip], seen / 20 / 4) << "glyph size " << glyphSize << " twentieth " << strip;
        }
    }
}

uint64_t RunHash(double aspect, double glyphSize, uint64_t seed)
{
    SimPtr sim = Create(0.42, aspect, glyphSize, seed);
    std::vector<GFGlyphInstance> out(static_cast<size_t>(gf_sim_instance_bound(sim.get())));
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int frame = 0; frame < 600; ++frame) {
        gf_sim_step(sim.get(), 1.0f / 60);
        if (frame % 10 != 9)
            continue;
        const int32_t count = gf_sim_fill_instances(sim.get(), out.data(), static_cast<int32_t>(out.size()));
        for (int32_t i = 0; i < count; ++i) {
            uint32_t words[8];
            std::memcpy(words, &out[static_cast<size_t>(i)], sizeof words);
            for (uint32_t word : words)
                hash = (hash ^ word) * 0x100000001b3ull;
        }
    }
    return hash;
}

TEST(Layout, SameSeedBreadthAndSizeGiveTheSameRain)
{
    const struct {
        double aspect, glyphSize;
    } cases[] = {{16.0 / 9, 0.5}, {48.0 / 9, 0.5}, {16.0 / 9, 0.0}, {32.0 / 9, 1.0}};
    for (const auto& c : cases) {
        const uint64_t first = RunHash(c.aspect, c.glyphSize, 9);
        EXPECT_EQ(RunHash(c.aspect, c.glyphSize, 9), first) << c.aspect << " " << c.glyphSize;
        EXPECT_NE(RunHash(c.aspect, c.glyphSize, 10), first) << c.aspect << " " << c.glyphSize;
    }
    // Aspects of the same breadth give the same rain.
    EXPECT_EQ(RunHash(5760.0 / 1080, 0.5, 9), RunHash(2.99 * 16 / 9, 0.5, 9));
    EXPECT_EQ(RunHash(1366.0 / 768, 0.5, 9), RunHash(16.0 / 9, 0.5, 9));
}

// Only a new breadth respawns the streams: every one of them, with its full draws, in a box of
// the new width. The same breadth again, from any aspect, changes nothing at all.
TEST(Layout, AspectChangesRespawnOnlyForANewBreadth)
{
    SimPtr sim = Create(0.42, 16.0 / 9, 0.5);
    ASSERT_TRUE(sim);
    for (int i = 0; i < 300; ++i)
        gf_sim_step(sim.get(), 1.0f / 60);
    const struct {
        double aspect;
        bool respawns;
        int32_t streams;
    } steps[] = {
        {1280.0 / 720, false, 413}, {1366.0 / 768, false, 413}, {9.0 / 16, false, 413},
        {48.0 / 9, true, 1239},     {5700.0 / 1080, false, 1239}, {32.0 / 9, true, 826},
        {16.0 / 9, true, 413},      {kNaN, false, 413},
    };
    for (const auto& st : steps) {
        const std::vector<RainStream> before(sim->streams, sim->streams + sim->streamCount);
        const uint64_t state = sim->rngState;
        gf_sim_set_aspect(sim.get(), st.aspect);
        SCOPED_TRACE(testing::Message() << "aspect " << st.aspect);
        EXPECT_EQ(sim->streamCount, st.streams);
        if (st.respawns) {
            EXPECT_EQ(sim->rngState, Advance(state, int64_t{st.streams} * (7 + GF_DEFAULT_ROW_COUNT)));
            for (int32_t s = 0; s < sim->streamCount; ++s)
                ASSERT_LE(gf_stream_head_row(&sim->volume, &sim->streams[s]), 0) << "stream " << s;
        } else {
            EXPECT_EQ(sim->rngState, state);
            ASSERT_EQ(before.size(), static_cast<size_t>(sim->streamCount));
            EXPECT_EQ(std::memcmp(before.data(), sim->streams, before.size() * sizeof(RainStream)), 0);
        }
    }
    // A new glyph size respawns like a new density; the same size again does not.
    Settings settings = sim->settings;
    settings.glyphSize = 0.5;
    uint64_t state = sim->rngState;
    gf_sim_reconfigure(sim.get(), &settings, 66);
    EXPECT_EQ(sim->rngState, state);
    settings.glyphSize = 1.0;
    gf_sim_reconfigure(sim.get(), &settings, 66);
    EXPECT_EQ(sim->streamCount, 103);
    EXPECT_EQ(sim->volume.rowCount, 19);
    EXPECT_EQ(sim->rngState, Advance(state, 103 * (7 + 19)));
}

} // namespace
