// core_hostile_input_test.cpp - out-of-range input is absorbed: time steps that are NaN, infinite,
// negative or years long, and speeds far below 0, never stop the rain for good.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core_test_support.h"
#include "gfcore.h"
#include "gfsim_internal.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

SimPtr CreateFallen(double speed = 0.08)
{
    Settings settings; // waves on
    settings.density = 1.0;
    settings.speed = speed;
    SimPtr sim(gf_sim_create(&settings, 66, 7));
    for (int i = 0; i < 300; ++i)
        gf_sim_step(sim.get(), 1.0f / 60);
    return sim;
}

// The records of a full fill, each checked finite with a glyph in range.
std::vector<GFGlyphInstance> CheckedFill(const RainSim* sim)
{
    std::vector<GFGlyphInstance> out(static_cast<size_t>(gf_sim_instance_bound(sim)));
    out.resize(static_cast<size_t>(gf_sim_fill_instances(sim, out.data(), static_cast<int32_t>(out.size()))));
    for (const GFGlyphInstance& r : out) {
        for (float v : {r.px, r.py, r.pz, r.cell, r.bright, r.cr, r.cg, r.cb})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(r.bright, 1.55f);
    }
    return out;
}

TEST(HostileInput, NonFiniteOrNegativeStepMovesNothingAndTheRainGoesOn)
{
    for (float dt : {kNaN, kInf, -kInf, -1.0f / 60, -1e30f}) {
        SimPtr sim = CreateFallen();
        const float clock = sim->time.seconds;
        std::vector<RainStream> before(sim->streams, sim->streams + sim->streamCount);

        gf_sim_step(sim.get(), dt);
        EXPECT_EQ(sim->time.seconds, clock) << dt;
        EXPECT_EQ(std::memcmp(before.data(), sim->streams, before.size() * sizeof(RainStream)), 0) << dt;

        for (int i = 0; i < 60; ++i)
            gf_sim_step(sim.get(), 1.0f / 60);
        EXPECT_GT(CheckedFill(sim.get()).size(), 1000u) << "the rain is gone after dt " << dt;
    }
}

TEST(HostileInput, StepsOfYearsKeepTheClockNearZeroAndTheWavesFinite)
{
    for (float dt : {1e7f, 1e20f, 1e30f, 3.4e38f}) {
        SimPtr sim = CreateFallen();
        gf_sim_step(sim.get(), dt);
        EXPECT_GE(sim->time.seconds, -GF_WAVE_PERIOD) << dt;
        EXPECT_LT(sim->time.seconds, 2 * GF_WAVE_PERIOD) << dt;
        for (int i = 0; i < 600; ++i)
            gf_sim_step(sim.get(), 1.0f / 60);
        EXPECT_GT(CheckedFill(sim.get()).size(), 1000u) << "after dt " << dt;
    }
}

TEST(HostileInput, SpeedFarBelowZeroHoldsTheStreamsWhereTheyAre)
{
    for (double speed : {-1.0, -1e30, -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        SimPtr sim = CreateFallen();
        Settings settings = sim->settings;
        settings.speed = speed;
        gf_sim_reconfigure(sim.get(), &settings, 66);
        std::vector<float> heights;
        for (int32_t i = 0; i < sim->streamCount; ++i)
            heights.push_back(sim->streams[i].y);
        for (int i = 0; i < 60; ++i)
            gf_sim_step(sim.get(), 1.0f / 60);
        for (int32_t i = 0; i < sim->streamCount; ++i)
            ASSERT_EQ(sim->streams[i].y, heights[static_cast<size_t>(i)]) << "speed " << speed;

        // Back to an ordinary speed, the same streams fall on.
        settings.speed = 0.08;
        gf_sim_reconfigure(sim.get(), &settings, 66);
        for (int i = 0; i < 60; ++i)
            gf_sim_step(sim.get(), 1.0f / 60);
        EXPECT_GT(CheckedFill(sim.get()).size(), 1000u) << "speed " << speed;
    }
}

} // namespace
