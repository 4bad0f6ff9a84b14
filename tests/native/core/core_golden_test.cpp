// core_golden_test.cpp - the rain against an independent model of its rules, a hand-checked first
// spawn, and fixed hashes of whole runs that every build must reproduce bit for bit.
//
// This file needs only GoogleTest and the core, so the Windows build can compile it as it is: the
// hashes below are the native build's and must come out the same there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core_test_support.h"
#include "gfclock.h"
#include "gfcore.h"
#include "gfsim_internal.h"

namespace {

float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The rules of the rain written out again, plainly, with nothing shared with the core.
class Model {
public:
    struct Stream {
        float x, z, y, speedFactor, phase, jitter;
        int32_t trailLength;
        int32_t cells[38];
    };

    Model(uint64_t seed, int32_t glyphs, int32_t streams, float speed)
        : random_(seed), glyphs_(glyphs), speed_(speed), streams_(static_cast<size_t>(streams))
    {
        for (Stream& s : streams_)
            Spawn(s, true);
    }

    void Step(float dt)
    {
        const float fall = speed_ * 32.5f + 1.5f;
        const float rate = (speed_ * 5.5f + 1.5f) * dt;
        for (Stream& s : streams_) {
            s.y -= (fall * s.speedFactor) * dt;
            const int32_t h = static_cast<int32_t>(((28.0f - s.jitter) - s.y) / 1.55f);
            if (h - s.trailLength > 38) {
                Spawn(s, false);
                ++recycled_;
                continue;
            }
            if (!(rate > Uniform()))
                continue;
            const int32_t first = h - s.trailLength + 1 > 0 ? h - s.trailLength + 1 : 0;
            const int32_t last = h < 37 ? h : 37;
            if (last < first)
                continue;
            const int32_t row = last > first ? first + Below(last - first + 1) : first;
            s.cells[row] = glyphs_ >= 2 ? Below(glyphs_) : 0;
        }
    }

    uint64_t state() const { return random_.state(); }
    int recycled() const { return recycled_; }
    const std::vector<Stream>& streams() const { return streams_; }

private:
    float Uniform() { return random_.Uniform(); }
    int32_t Below(int32_t n) { return random_.Below(n); }

    void Spawn(Stream& s, bool full)
    {
        s.x = Uniform() * 76.0f + -38.0f;
        s.z = Uniform() * 52.0f + -42.0f;
        s.speedFactor = Uniform() * FromBits(0x3F266667) + 0.7f;
        s.trailLength = Below(30) + 9;
        for (int32_t& cell : s.cells)
            cell = glyphs_ >= 2 ? Below(glyphs_) : 0;
        s.phase = Uniform() * FromBits(0x40C90FDB) + 0.0f;
        s.jitter = Uniform() * 1.55f + 0.0f;
        s.y = (Uniform() * (full ? 38.0f : 8.0f)) * 1.55f + 28.0f;
    }

    ReferenceRandom random_;
    int32_t glyphs_;
    float speed_;
    std::vector<Stream> streams_;
    int recycled_ = 0;
};

// Compares every field bit for bit.
void ExpectSimMatchesModel(const RainSim* sim, const Model& model, int step)
{
    ASSERT_EQ(sim->rngState, model.state()) << "step " << step;
    ASSERT_EQ(static_cast<size_t>(sim->streamCount), model.streams().size());
    for (size_t i = 0; i < model.streams().size(); ++i) {
        const RainStream& got = sim->streams[i];
        const Model::Stream& want = model.streams()[i];
        const float gotFloats[] = {got.x, got.z, got.y, got.speedFactor, got.phase, got.jitter};
        const float wantFloats[] = {want.x, want.z, want.y, want.speedFactor, want.phase, want.jitter};
        ASSERT_EQ(std::memcmp(gotFloats, wantFloats, sizeof gotFloats), 0) << "stream " << i << " step " << step;
        ASSERT_EQ(got.trailLength, want.trailLength);
        ASSERT_EQ(std::memcmp(sim->cells + i * GF_DEFAULT_ROW_COUNT, want.cells, sizeof want.cells), 0)
            << "cells of stream " << i << " step " << step;
    }
}

TEST(Golden, FirstSpawnOfSeedOneByHand)
{
    // Seed 1: the first state is 1082269761 (0x40822041), whose top 24 bits are 0, so x is -38.
    // The next states give z = 0.0625039 * 52 - 42, speed factor 0.6059344 * 0.65 + 0.7, trail
    // 17678023832001937445 mod 30 = 5 (+9), then the cells 9659130143999365733 mod 66 = 11,
    // 17775799001133815809 mod 66 = 13 and 11693034620340510321 mod 66 = 27.
    Settings settings;
    settings.density = 0.0;
    SimPtr sim(gf_sim_create(&settings, 66, 1));
    ASSERT_TRUE(sim);
    const RainStream& s = sim->streams[0];
    EXPECT_EQ(s.x, -38.0f);
    EXPECT_FLOAT_EQ(s.z, -38.7497985f);
    EXPECT_FLOAT_EQ(s.speedFactor, 1.0938574f);
    EXPECT_EQ(s.trailLength, 14);
    EXPECT_EQ(sim->cells[0], 11);
    EXPECT_EQ(sim->cells[1], 13);
    EXPECT_EQ(sim->cells[2], 27);
}

TEST(Golden, StepsMatchTheModelBitForBit)
{
    const struct {
        int32_t glyphs;
        double speed;
    } cases[] = {{66, 1.0}, {2, 0.08}, {1, 0.5}};
    for (const auto& c : cases) {
        Settings settings;
        settings.density = 0.0;
        settings.speed = c.speed;
        SimPtr sim(gf_sim_create(&settings, c.glyphs, 1));
        ASSERT_TRUE(sim);
        Model model(1, c.glyphs, 60, static_cast<float>(c.speed));
        ExpectSimMatchesModel(sim.get(), model, 0);
        const float steps[] = {1.0f / 60, 0.1f, 0.0f, 1.0f / 144, 0.05f};
        for (int i = 1; i <= 2000; ++i) {
            const float dt = steps[i % 5];
            gf_sim_step(sim.get(), dt);
            model.Step(dt);
            ExpectSimMatchesModel(sim.get(), model, i);
        }
        EXPECT_GT(model.recycled(), 50) << "the run should recycle streams";
    }
}

// FNV-1a over 32-bit words.
struct Hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void Add(const void* data, size_t bytes)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            uint32_t word;
            std::memcpy(&word, p + i, sizeof word);
            value = (value ^ word) * 0x100000001b3ull;
        }
    }
};

// Hashes every record of every frame of a run at full density with waves on.
uint64_t RunHash(float startTime, int frames)
{
    Settings settings;
    settings.density = 1.0;
    settings.speed = 0.3;
    SimPtr sim(gf_sim_create(&settings, 66, 0));
    if (startTime > 0.0f) {
        // The long-run clock as it stands after startTime seconds of 60 Hz frames.
        gf_clock_reset(&sim->time);
        while (sim->time.seconds < startTime)
            gf_clock_advance(&sim->time, 1.0f / 60, GF_WAVE_PERIOD);
    }
    std::vector<GFGlyphInstance> out(65536);
    Hash hash;
    for (int frame = 0; frame < frames; ++frame) {
        gf_sim_step(sim.get(), frame % 3 == 0 ? 1.0f / 30 : 1.0f / 60);
        const int32_t count = gf_sim_fill_instances(sim.get(), out.data(), 65536);
        hash.Add(&count, sizeof count);
        hash.Add(out.data(), static_cast<size_t>(count) * sizeof(GFGlyphInstance));
    }
    return hash.value;
}

TEST(Golden, RunsHashTheSameOnEveryBuild)
{
    const struct {
        const char* name;
        float startTime;
        uint64_t expected;
    } cases[] = {
        {"fresh", 0.0f, 0xe123b949a1e87a94ull},
        {"across the clock's first fold", 4090.0f, 0xcd1923e005c1c2a5ull},
    };
    for (const auto& c : cases) {
        const uint64_t hash = RunHash(c.startTime, 600);
        std::printf("determinism hash (%s): 0x%016llx\n", c.name, static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, c.expected) << c.name;
    }
}

} // namespace
