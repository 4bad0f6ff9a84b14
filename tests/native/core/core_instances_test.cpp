// core_instances_test.cpp - the per-frame glyph instances: brightness, colour, waves, culling and
// the capacity limit, on hand-placed streams and against a row-by-row reference on whole rains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_test_support.h"
#include "gfcore.h"
#include "gfsim_internal.h"
#include "gfsine.h"

namespace {

const GFGlyphInstance kUntouched = {-7, -7, -7, -7, -7, -7, -7, -7};

bool SameRecord(const GFGlyphInstance& a, const GFGlyphInstance& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A rain reduced to one hand-placed stream: x 1.5, z -3.25, jitter 0.25, cells 10 + row.
SimPtr OneStream(int32_t trailLength, int32_t head, bool waves, float phase = 0.75f)
{
    Settings settings;
    settings.density = 0.0;
    settings.waves = waves ? 1 : 0;
    SimPtr sim(gf_sim_create(&settings, 66, 99));
    RainStream* s = &sim->streams[0];
    sim->streamCount = 1;
    s->x = 1.5f;
    s->z = -3.25f;
    s->jitter = 0.25f;
    s->phase = phase;
    s->trailLength = trailLength;
    s->y = (28.0f - 0.25f) - (static_cast<float>(head) + 0.5f) * 1.55f;
    for (int32_t r = 0; r < GF_DEFAULT_ROW_COUNT; ++r)
        sim->cells[r] = 10 + r;
    return sim;
}

// Fills at most `capacity` records (by default room for all) and checks that none lies past them.
std::vector<GFGlyphInstance> Fill(const RainSim* sim, int32_t capacity = -1)
{
    const int32_t room = std::max(65536, gf_sim_instance_bound(sim));
    std::vector<GFGlyphInstance> out(static_cast<size_t>(room) + 1, kUntouched);
    if (capacity == -1)
        capacity = room;
    const int32_t count = gf_sim_fill_instances(sim, out.data(), capacity);
    for (size_t i = static_cast<size_t>(count); i < out.size(); ++i)
        EXPECT_TRUE(SameRecord(out[i], kUntouched)) << "record " << i << " past the count was written";
    out.resize(static_cast<size_t>(count));
    return out;
}

float TrailBright(int32_t distance, int32_t trailLength)
{
    const float q = 1.0f - static_cast<float>(distance) / static_cast<float>(trailLength);
    return q * q * 1.15f;
}

// The wave factor with the C library's double sine rounded to float.
float WaveFactor(int32_t row, float phase, float time)
{
    const float arg = (static_cast<float>(row) * 0.5f + phase) - time * 2.4f;
    return static_cast<float>(std::sin(static_cast<double>(arg))) * 0.45f + 0.55f;
}

void ExpectHeadColour(const GFGlyphInstance& g)
{
    EXPECT_EQ(g.cr, 0.78f);
    EXPECT_EQ(g.cg, 1.0f);
    EXPECT_EQ(g.cb, 0.82f);
}

void ExpectTrailColour(const GFGlyphInstance& g)
{
    EXPECT_EQ(g.cr, 0.1f);
    EXPECT_EQ(g.cg, 1.0f);
    EXPECT_EQ(g.cb, 0.26f);
}

TEST(Instances, HeadOnRowZeroIsTheOnlyRecord)
{
    for (bool waves : {false, true}) {
        SimPtr sim = OneStream(20, 0, waves);
        const std::vector<GFGlyphInstance> out = Fill(sim.get());
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].px, 1.5f);
        EXPECT_EQ(out[0].py, 27.75f);
        EXPECT_EQ(out[0].pz, -3.25f);
        EXPECT_EQ(out[0].cell, 10.0f);
        EXPECT_EQ(out[0].bright, waves ? 1.55f * WaveFactor(0, 0.75f, 0.0f) : 1.55f);
        ExpectHeadColour(out[0]);
    }
}

TEST(Instances, HeadPastTheLastRowLeavesOnlyTrail)
{
    SimPtr sim = OneStream(10, 40, false); // rows 31..37 at distances 9..3
    const std::vector<GFGlyphInstance> out = Fill(sim.get());
    ASSERT_EQ(out.size(), 7u);
    for (size_t i = 0; i < out.size(); ++i) {
        const int32_t row = 31 + static_cast<int32_t>(i);
        EXPECT_EQ(out[i].py, 27.75f - static_cast<float>(row) * 1.55f);
        EXPECT_EQ(out[i].cell, static_cast<float>(10 + row));
        EXPECT_EQ(out[i].bright, TrailBright(40 - row, 10));
        ExpectTrailColour(out[i]);
    }
    EXPECT_EQ(out.back().bright, TrailBright(3, 10)); // the brightest, on the last row
}

TEST(Instances, FaintestTrailRowsAreCulledWithoutWaves)
{
    // Head on row 37 so that every row of the trail is inside the volume.
    for (int32_t trail = 9; trail <= GF_DEFAULT_ROW_COUNT; ++trail) {
        const int32_t culled = trail <= 10 ? 0 : trail <= 21 ? 1 : trail <= 32 ? 2 : 3;
        SimPtr sim = OneStream(trail, 37, false);
        const std::vector<GFGlyphInstance> out = Fill(sim.get());
        ASSERT_EQ(out.size(), static_cast<size_t>(trail - culled)) << "trail " << trail;
        const int32_t firstRow = 37 - trail + 1 + culled;
        EXPECT_EQ(out.front().py, 27.75f - static_cast<float>(firstRow) * 1.55f);
        EXPECT_EQ(out.front().bright, TrailBright(37 - firstRow, trail));
        EXPECT_GT(out.front().bright, 0.01f);
        EXPECT_EQ(out.back().bright, 1.55f);
        ExpectHeadColour(out.back());
    }
    SimPtr nine = OneStream(9, 20, false);
    EXPECT_EQ(Fill(nine.get()).front().bright, (1.0f - 8.0f / 9.0f) * (1.0f - 8.0f / 9.0f) * 1.15f);
}

TEST(Instances, WavesScaleBrightnessAndCullDarkRows)
{
    // Phase and time put the wave trough (factor 0.1) on row 5 of a 38-row trail, where it culls
    // rows 3 to 6, which are bright enough to survive without waves.
    const float phase = 1.0f;
    const float time = 2.125f;
    SimPtr sim = OneStream(38, 37, true, phase);
    sim->time.seconds = time;
    const std::vector<GFGlyphInstance> out = Fill(sim.get());

    std::vector<GFGlyphInstance> expected;
    for (int32_t row = 0; row <= 37; ++row) {
        const int32_t d = 37 - row;
        const float b = (d == 0 ? 1.55f : TrailBright(d, 38)) * WaveFactor(row, phase, time);
        if (b > 0.01f)
            expected.push_back({1.5f, 27.75f - static_cast<float>(row) * 1.55f, -3.25f,
                                static_cast<float>(10 + row), b, d == 0 ? 0.78f : 0.1f, 1.0f,
                                d == 0 ? 0.82f : 0.26f});
    }
    ASSERT_LT(expected.size(), 35u) << "waves should cull rows that survive without them";
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(SameRecord(out[i], expected[i])) << "record " << i;
}

TEST(Instances, CapacityCutsTheListAtTheLimit)
{
    SimPtr sim = OneStream(38, 37, false);
    const std::vector<GFGlyphInstance> all = Fill(sim.get());
    ASSERT_EQ(all.size(), 35u);
    for (int32_t capacity : {0, 1, 5, 34, 35, 36, -3}) {
        const std::vector<GFGlyphInstance> out = Fill(sim.get(), capacity);
        const size_t expectedCount = capacity < 0 ? 0 : std::min<size_t>(static_cast<size_t>(capacity), 35);
        ASSERT_EQ(out.size(), expectedCount) << "capacity " << capacity;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(SameRecord(out[i], all[i]));
    }
}

TEST(Instances, CapacityCutsAWholeRainWithWaves)
{
    Settings settings;
    settings.density = 0.42;
    SimPtr sim(gf_sim_create(&settings, 66, 11));
    for (int i = 0; i < 900; ++i)
        gf_sim_step(sim.get(), 1.0f / 60);
    const std::vector<GFGlyphInstance> all = Fill(sim.get());
    ASSERT_GT(all.size(), 1000u);
    for (size_t capacity : {all.size() / 3, all.size() / 2 + 1, all.size() - 1}) {
        const std::vector<GFGlyphInstance> out = Fill(sim.get(), static_cast<int32_t>(capacity));
        ASSERT_EQ(out.size(), capacity);
        EXPECT_EQ(std::memcmp(out.data(), all.data(), capacity * sizeof(GFGlyphInstance)), 0) << capacity;
    }
}

TEST(Instances, NoStreamsGiveNoRecords)
{
    Settings settings;
    settings.density = -1.0;
    SimPtr sim(gf_sim_create(&settings, 66, 1));
    ASSERT_TRUE(sim);
    EXPECT_EQ(Fill(sim.get()).size(), 0u);
}

// The fill as its formula reads, one row at a time, with the core's sine.
std::vector<GFGlyphInstance> ReferenceFill(const RainSim* sim)
{
    std::vector<GFGlyphInstance> out;
    const float t = sim->time.seconds;
    const float spacing = sim->volume.rowSpacing;
    const int32_t rows = sim->volume.rowCount;
    for (int32_t s = 0; s < sim->streamCount; ++s) {
        const RainStream& st = sim->streams[s];
        const int32_t h = static_cast<int32_t>(((28.0f - st.jitter) - st.y) / spacing);
        const int32_t first = std::max(0, h - st.trailLength + 1);
        const int32_t last = std::min(rows - 1, h);
        for (int32_t r = first; r <= last; ++r) {
            const int32_t d = h - r;
            float b = 1.55f;
            if (d != 0) {
                const float q = 1.0f - static_cast<float>(d) / static_cast<float>(st.trailLength);
                b = q * q * 1.15f;
            }
            if (sim->settings.waves)
                b = b * (gf_sinf((static_cast<float>(r) * 0.5f + st.phase) - t * 2.4f) * 0.45f + 0.55f);
            if (b > 0.01f)
                out.push_back({st.x, (28.0f - st.jitter) - static_cast<float>(r) * spacing, st.z,
                               static_cast<float>(sim->cells[s * rows + r]), b, d == 0 ? 0.78f : 0.1f,
                               1.0f, d == 0 ? 0.82f : 0.26f});
        }
    }
    return out;
}

TEST(Instances, MatchTheRowByRowFormulaOnWholeRains)
{
    const struct {
        double density;
        bool waves;
        float startTime;   // late clocks give large wave arguments
        bool oddTrails;    // trail lengths 1 to 60, beyond what a spawn makes
        double glyphSize = 0.5, aspect = 16.0 / 9; // 76 rows at size 0, 19 at size 1
    } cases[] = {
        {0.0, true, 0.0f, false},  {0.42, true, 0.0f, false},   {1.0, true, 0.0f, false},
        {1.0, false, 0.0f, false}, {1.0, true, 4000.0f, false}, {0.42, true, 2.5f, false},
        {0.42, false, 0.0f, true}, {0.42, true, 0.0f, true},
        {0.42, true, 0.0f, false, 0.0, 48.0 / 9}, {0.42, false, 0.0f, true, 0.0},
        {0.42, true, 0.0f, true, 1.0},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.density = c.density;
        settings.speed = 0.6;
        settings.waves = c.waves ? 1 : 0;
        settings.glyphSize = c.glyphSize;
        SimPtr sim(gf_sim_create(&settings, 66, 7));
        gf_sim_set_aspect(sim.get(), c.aspect);
        sim->time.seconds = c.startTime;
        if (c.oddTrails) {
            for (int32_t s = 0; s < sim->streamCount; ++s)
                sim->streams[s].trailLength = s % 60 + 1;
        }
        for (int frame = 0; frame < 400; ++frame) {
            gf_sim_step(sim.get(), frame % 7 == 0 ? 0.1f : 1.0f / 60);
            if (frame % 20 != 19)
                continue;
            const std::vector<GFGlyphInstance> out = Fill(sim.get());
            const std::vector<GFGlyphInstance> expected = ReferenceFill(sim.get());
            ASSERT_EQ(out.size(), expected.size())
                << "density " << c.density << " glyph size " << c.glyphSize << " frame " << frame;
            ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(GFGlyphInstance)), 0)
                << "density " << c.density << " glyph size " << c.glyphSize << " frame " << frame;
        }
    }
}

// A wave can bring a trail row to exactly the cut-off brightness, and a row at the cut-off is not
// drawn. The phase below was found by search so that row 8 (12 below the head, trail length 15) lands
// on 0.01f exactly at time 0; it is one of the four rows the fast path compares at once.
TEST(Instances, ARowExactlyAtTheCutOffIsNotDrawn)
{
    const float phase = 1.45140696f;
    SimPtr sim = OneStream(15, 20, true, phase);
    ASSERT_EQ(sim->time.seconds, 0.0f);
    const float atCutOff = TrailBright(12, 15) * (gf_sinf(8 * 0.5f + phase) * 0.45f + 0.55f);
    ASSERT_EQ(atCutOff, 0.01f) << "the pinned row no longer lands on the cut-off";

    const std::vector<GFGlyphInstance> out = Fill(sim.get());
    const std::vector<GFGlyphInstance> expected = ReferenceFill(sim.get());
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(GFGlyphInstance)), 0);
    const float row8 = (28.0f - 0.25f) - 8 * 1.55f;
    for (const GFGlyphInstance& g : out) {
        EXPECT_GT(g.bright, 0.01f);
        EXPECT_NE(g.py, row8) << "the row at the cut-off was drawn";
    }
}

} // namespace
