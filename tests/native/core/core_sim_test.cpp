// core_sim_test.cpp - the rain simulation: stream counts, creation, stepping and reconfiguring,
// checked through the inside of the object (gfsim_internal.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core_test_support.h"
#include "gfcore.h"
#include "gfsim_internal.h"

namespace {

const uint64_t kSeed = 0x1234567887654321ull;

std::vector<RainStream> Streams(const RainSim* sim)
{
    std::vector<RainStream> streams(static_cast<std::size_t>(sim->streamCount));
    std::copy_n(sim->streams, streams.size(), streams.begin());
    return streams;
}

std::vector<int32_t> Cells(const RainSim* sim)
{
    return std::vector<int32_t>(sim->cells, sim->cells + sim->streamCount * GF_DEFAULT_ROW_COUNT);
}

bool SameStreams(const std::vector<RainStream>& a, const std::vector<RainStream>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RainStream)) == 0;
}

// Puts the head of `stream` in the middle of row `head`, far from any rounding edge.
void PlaceHead(RainSim* sim, RainStream* stream, int32_t head)
{
    stream->y = (sim->volume.top - stream->jitter) - (static_cast<float>(head) + 0.5f) * sim->volume.rowSpacing;
    ASSERT_EQ(gf_stream_head_row(&sim->volume, stream), head);
}

SimPtr Create(double density, int32_t glyphCount = 66, uint64_t seed = kSeed, double speed = 0.08)
{
    const Settings settings = MakeSettings(density, speed);
    return SimPtr(gf_sim_create(&settings, glyphCount, seed));
}

TEST(Sim, StreamCountFollowsDensity)
{
    const struct {
        double density;
        int32_t count, streams; // a negative count gives no streams
    } cases[] = {
        {0.0, 60, 60}, {0.42, 413, 413}, {1.0, 900, 900}, {0.5, 480, 480}, {-0.05, 18, 18}, {-1.0, -779, 0},
        // Above density 1 the count stays at 900: a huge density must not ask for gigabytes.
        {1.001, 900, 900}, {2.0, 900, 900}, {1e9, 900, 900}, {1e300, 900, 900},
        {std::numeric_limits<double>::infinity(), 900, 900},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gf_sim_stream_count(c.density, 1.0f, 1.0f), c.count) << "density " << c.density;
        SimPtr sim = Create(c.density);
        ASSERT_TRUE(sim);
        EXPECT_EQ(sim->streamCount, c.streams) << "density " << c.density;
    }
}

// Densities that no settings rule lets through still give a defined count: NaN and anything below
// zero give none, anything above 1 gives density 1's count.
TEST(Sim, StreamCountOfNonFiniteAndHugeDensities)
{
    const struct {
        double density;
        int32_t count;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {-1.0e30, 0},
        {std::numeric_limits<double>::infinity(), gf_sim_stream_count(1.0, 1.0f, 1.0f)},
        {1.0e30, gf_sim_stream_count(1.0, 1.0f, 1.0f)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_sim_stream_count(c.density, 1.0f, 1.0f), c.count) << "density " << c.density;
}

TEST(Sim, CreationSetsTheVolumeAndSeed)
{
    SimPtr sim = Create(0.42, 66, 0);
    ASSERT_TRUE(sim);
    EXPECT_EQ(GF_DEFAULT_ROW_COUNT, 38);
    EXPECT_EQ(sim->volume.halfWidth, 38.0f);
    EXPECT_EQ(sim->volume.top, 28.0f);
    EXPECT_EQ(sim->volume.rowSpacing, 1.55f);
    EXPECT_EQ(sim->volume.zNear, 10.0f);
    EXPECT_EQ(sim->volume.zFar, -42.0f);
    EXPECT_EQ(sim->time.seconds, 0.0f);
    // Seed 0 selects the default seed; every one of the 413 spawns made 7 + GF_DEFAULT_ROW_COUNT draws.
    EXPECT_EQ(sim->rngState, Advance(0x9E3779B97F4A7C15ull, 413 * (7 + GF_DEFAULT_ROW_COUNT)));
    EXPECT_EQ(sim->streamCapacity, 413);

    for (const RainStream& s : Streams(sim.get())) {
        EXPECT_GE(s.x, -38.0f);
        EXPECT_LT(s.x, 38.0f);
        EXPECT_GE(s.z, -42.0f);
        EXPECT_LT(s.z, 10.0f);
        EXPECT_GE(s.speedFactor, 0.7f);
        EXPECT_LT(s.speedFactor, 1.35f);
        EXPECT_GE(s.trailLength, 9);
        EXPECT_LE(s.trailLength, GF_DEFAULT_ROW_COUNT);
        EXPECT_GE(s.jitter, 0.0f);
        EXPECT_LT(s.jitter, 1.55f);
        EXPECT_GE(s.y, 28.0f);
        EXPECT_LT(s.y, 86.9f);
    }
    for (int32_t cell : Cells(sim.get())) {
        EXPECT_GE(cell, 0);
        EXPECT_LT(cell, 66);
    }
}

TEST(Sim, GlyphCountBelowTwoMakesNoCellDraws)
{
    const struct {
        int32_t given, stored;
        int64_t drawsPerSpawn;
    } cases[] = {
        {1, 1, 7}, {0, 1, 7}, {-7, 1, 7}, {2, 2, 7 + GF_DEFAULT_ROW_COUNT},
    };
    for (const auto& c : cases) {
        SimPtr sim = Create(0.0, c.given);
        ASSERT_TRUE(sim);
        EXPECT_EQ(sim->glyphCount, c.stored);
        EXPECT_EQ(sim->rngState, Advance(kSeed, 60 * c.drawsPerSpawn)) << "glyph count " << c.given;
        if (c.stored == 1) {
            for (int32_t cell : Cells(sim.get()))
                ASSERT_EQ(cell, 0);
            // Glyph changes during steps draw the row but never the glyph.
            for (int i = 0; i < 600; ++i)
                gf_sim_step(sim.get(), 0.1f);
            for (int32_t cell : Cells(sim.get()))
                ASSERT_EQ(cell, 0);
        }
    }
}

TEST(Sim, NoHeadIsInsideTheVolumeRightAfterCreation)
{
    SimPtr sim = Create(1.0);
    ASSERT_TRUE(sim);
    int onRowZero = 0;
    for (const RainStream& s : Streams(sim.get())) {
        const int32_t head = gf_stream_head_row(&sim->volume, &s);
        EXPECT_LE(head, 0);
        // Less than one row spacing above row 0 truncates to head row 0.
        if (s.y - (sim->volume.top - s.jitter) < sim->volume.rowSpacing) {
            EXPECT_EQ(head, 0);
            ++onRowZero;
        } else {
            EXPECT_LT(head, 0);
        }
    }
    EXPECT_GT(onRowZero, 0) << "the scenario should include streams whose head shows on row 0";

    std::vector<GFGlyphInstance> out(65536);
    EXPECT_EQ(gf_sim_fill_instances(sim.get(), out.data(), 65536), onRowZero);
}

TEST(Sim, ZeroStepMovesNothingButDrawsOncePerStream)
{
    SimPtr sim = Create(0.42);
    ASSERT_TRUE(sim);
    for (int i = 0; i < 120; ++i)
        gf_sim_step(sim.get(), 1.0f / 60);
    const std::vector<RainStream> streams = Streams(sim.get());
    const std::vector<int32_t> cells = Cells(sim.get());
    const float time = sim->time.seconds;
    const uint64_t state = sim->rngState;

    gf_sim_step(sim.get(), 0.0f);

    EXPECT_TRUE(SameStreams(Streams(sim.get()), streams));
    EXPECT_EQ(Cells(sim.get()), cells);
    EXPECT_EQ(sim->time.seconds, time);
    EXPECT_EQ(sim->rngState, Advance(state, 413));
}

TEST(Sim, StreamIsRecycledOnlyOnceTwoRowsPastTheVolume)
{
    // head - trailLength == GF_DEFAULT_ROW_COUNT stays; one more is recycled with a head just above the top.
    const struct {
        int32_t headMinusTrail;
        bool recycled;
    } cases[] = {{GF_DEFAULT_ROW_COUNT, false}, {GF_DEFAULT_ROW_COUNT + 1, true}};
    for (const auto& c : cases) {
        SimPtr sim = Create(0.0);
        ASSERT_TRUE(sim);
        sim->streamCount = 1;
        RainStream* stream = &sim->streams[0];
        PlaceHead(sim.get(), stream, stream->trailLength + c.headMinusTrail);
        const RainStream before = *stream;
        const uint64_t state = sim->rngState;

        gf_sim_step(sim.get(), 0.0f);

        if (c.recycled) {
            EXPECT_EQ(sim->rngState, Advance(state, 7 + GF_DEFAULT_ROW_COUNT));
            EXPECT_NE(stream->x, before.x);
            EXPECT_GE(stream->y, 28.0f);
            EXPECT_LT(stream->y, 40.4f);
        } else {
            EXPECT_EQ(sim->rngState, Advance(state, 1));
            EXPECT_EQ(std::memcmp(stream, &before, sizeof before), 0);
        }
    }
}

TEST(Sim, StepChangesOnlyVisibleCells)
{
    // At the highest rate every stream changes a glyph almost every step; no change may land on a
    // row outside the visible rows.
    SimPtr sim = Create(1.0, 66, kSeed, 1.0);
    ASSERT_TRUE(sim);
    int changes = 0;
    for (int step = 0; step < 300; ++step) {
        const std::vector<RainStream> before = Streams(sim.get());
        const std::vector<int32_t> cells = Cells(sim.get());
        gf_sim_step(sim.get(), 0.1f);
        for (int32_t s = 0; s < sim->streamCount; ++s) {
            if (sim->streams[s].x != before[s].x)
                continue; // recycled: all cells new
            int32_t first, last;
            gf_stream_visible_rows(gf_stream_head_row(&sim->volume, &sim->streams[s]),
                                   sim->streams[s].trailLength, sim->volume.rowCount, &first, &last);
            for (int32_t r = 0; r < GF_DEFAULT_ROW_COUNT; ++r) {
                if (sim->cells[s * GF_DEFAULT_ROW_COUNT + r] != cells[s * GF_DEFAULT_ROW_COUNT + r]) {
                    ++changes;
                    ASSERT_GE(r, first);
                    ASSERT_LE(r, last);
                }
            }
        }
    }
    EXPECT_GT(changes, 1000);
}

TEST(Sim, ReconfigureKeepsEverythingWhenCountsAndGlyphsAreUnchanged)
{
    SimPtr sim = Create(0.42);
    ASSERT_TRUE(sim);
    gf_sim_step(sim.get(), 0.5f);
    const std::vector<RainStream> streams = Streams(sim.get());
    const std::vector<int32_t> cells = Cells(sim.get());
    const uint64_t state = sim->rngState;

    Settings changed = MakeSettings(0.4201, 0.9); // still 413 streams
    changed.waves = 0;
    gf_sim_reconfigure(sim.get(), &changed, 66);

    EXPECT_TRUE(SameStreams(Streams(sim.get()), streams));
    EXPECT_EQ(Cells(sim.get()), cells);
    EXPECT_EQ(sim->rngState, state);
    EXPECT_EQ(sim->settings.speed, 0.9);
    EXPECT_EQ(sim->settings.waves, 0);
    EXPECT_EQ(sim->settings.density, 0.4201);
}

TEST(Sim, ReconfigureWithNewGlyphCountRedrawsCellsOnly)
{
    const struct {
        int32_t glyphCount;
        int64_t draws; // per cell
    } cases[] = {{4, 1}, {152, 1}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
        SimPtr sim = Create(0.42);
        ASSERT_TRUE(sim);
        gf_sim_step(sim.get(), 0.5f);
        const std::vector<RainStream> streams = Streams(sim.get());
        const float time = sim->time.seconds;
        const uint64_t state = sim->rngState;

        const Settings same = MakeSettings(0.42);
        gf_sim_reconfigure(sim.get(), &same, c.glyphCount);

        EXPECT_TRUE(SameStreams(Streams(sim.get()), streams)) << c.glyphCount;
        EXPECT_EQ(sim->rngState, Advance(state, 413 * GF_DEFAULT_ROW_COUNT * c.draws));
        EXPECT_EQ(sim->time.seconds, time);
        const int32_t stored = c.glyphCount > 1 ? c.glyphCount : 1;
        EXPECT_EQ(sim->glyphCount, stored);
        bool varied = false;
        for (int32_t cell : Cells(sim.get())) {
            ASSERT_GE(cell, 0);
            ASSERT_LT(cell, stored);
            varied |= cell != 0;
        }
        EXPECT_EQ(varied, stored > 1);
    }
}

TEST(Sim, ReconfigureWithNewCountRespawnsEveryStreamAndKeepsCapacity)
{
    SimPtr sim = Create(1.0);
    ASSERT_TRUE(sim);
    for (int i = 0; i < 600; ++i)
        gf_sim_step(sim.get(), 1.0f / 60);
    const float time = sim->time.seconds;
    const uint64_t state = sim->rngState;

    const Settings sparse = MakeSettings(0.0);
    gf_sim_reconfigure(sim.get(), &sparse, 66);

    EXPECT_EQ(sim->streamCount, 60);
    EXPECT_EQ(sim->streamCapacity, 900);
    EXPECT_EQ(sim->time.seconds, time);
    EXPECT_EQ(sim->rngState, Advance(state, 60 * (7 + GF_DEFAULT_ROW_COUNT)));
    for (const RainStream& s : Streams(sim.get())) {
        EXPECT_GE(s.y, 28.0f); // all above the volume again
        EXPECT_LE(gf_stream_head_row(&sim->volume, &s), 0);
    }

    const Settings dense = MakeSettings(0.9);
    gf_sim_reconfigure(sim.get(), &dense, 66);
    EXPECT_EQ(sim->streamCount, 816);
    EXPECT_EQ(sim->streamCapacity, 900);
}

// The colours start as the default green pair; set ones are clamped to [0, 1] channel by channel
// (NaN to 0), a null colour is the default, and the stream state and generator stay untouched.
TEST(Sim, ColoursStartGreenAndAreClampedWhenSet)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const float green[3] = GF_DEFAULT_TRAIL_COLOUR, pale[3] = GF_DEFAULT_HEAD_COLOUR;
    SimPtr sim = Create(0.42, 66, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sim->trailColour[i], green[i]);
        EXPECT_EQ(sim->headColour[i], pale[i]);
    }
    const struct {
        const char* name;
        float in[3];
        float out[3];
    } cases[] = {
        {"inside", {0.25f, 1.0f, 0.0f}, {0.25f, 1.0f, 0.0f}},
        {"NaN", {kNaN, 0.5f, kNaN}, {0.0f, 0.5f, 0.0f}},
        {"infinities", {kInf, -kInf, 0.5f}, {1.0f, 0.0f, 0.5f}},
        {"huge and negative", {3e38f, -1e-30f, 1.0000001f}, {1.0f, 0.0f, 1.0f}},
    };
    const uint64_t rng = sim->rngState;
    for (const auto& c : cases) {
        gf_sim_set_colours(sim.get(), c.in, c.in);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sim->trailColour[i], c.out[i]) << c.name << " channel " << i;
            EXPECT_EQ(sim->headColour[i], c.out[i]) << c.name << " channel " << i;
        }
    }
    gf_sim_set_colours(sim.get(), nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sim->trailColour[i], green[i]);
        EXPECT_EQ(sim->headColour[i], pale[i]);
    }
    EXPECT_EQ(sim->rngState, rng);
}

TEST(Sim, DestroyIgnoresNull)
{
    gf_sim_destroy(nullptr);
}

} // namespace
