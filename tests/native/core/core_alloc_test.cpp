// core_alloc_test.cpp - the core's use of the heap, seen through its heap gate: nothing per frame,
// and a failed allocation never leaves a broken object.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core_test_support.h"
#include "gfcore.h"
#include "gfheap.h"
#include "gfsim_internal.h"

namespace {

// Counts allocation requests while installed and refuses those from number `refuseFrom` on.
class ScopedGate {
public:
    explicit ScopedGate(int64_t refuseFrom = std::numeric_limits<int64_t>::max()) : refuseFrom_(refuseFrom)
    {
        gf_heap_set_gate(&ScopedGate::Admit, this);
    }
    ~ScopedGate() { gf_heap_set_gate(nullptr, nullptr); }
    int64_t requests() const { return requests_; }

private:
    static int Admit(void* context, size_t)
    {
        ScopedGate* self = static_cast<ScopedGate*>(context);
        return self->requests_++ < self->refuseFrom_;
    }
    int64_t refuseFrom_;
    int64_t requests_ = 0;
};

TEST(CoreHeap, StepFillAndReconfigureWithinCapacityNeverAllocate)
{
    const Settings dense = MakeSettings(1.0, 1.0);
    SimPtr sim(gf_sim_create(&dense, 66, 3));
    ASSERT_TRUE(sim);
    std::vector<GFGlyphInstance> out(65536);

    ScopedGate gate;
    for (int frame = 0; frame < 900; ++frame) {
        gf_sim_step(sim.get(), 1.0f / 60);
        gf_sim_fill_instances(sim.get(), out.data(), 65536);
        if (frame == 300) {
            const Settings sparse = MakeSettings(0.0, 1.0);
            gf_sim_reconfigure(sim.get(), &sparse, 152);
        }
        if (frame == 600)
            gf_sim_reconfigure(sim.get(), &dense, 10); // back up to the old capacity
    }
    EXPECT_EQ(gate.requests(), 0);
    EXPECT_EQ(sim->streamCount, 900);
}

// A window dragged across every aspect and the glyph size slider moved end to end: the arrays grow
// to the largest layout seen and no further, so a second sweep allocates nothing.
TEST(CoreHeap, AspectAndGlyphSizeSweepsGrowOnlyToTheLargestLayout)
{
    Settings settings = MakeSettings(1.0);
    SimPtr sim(gf_sim_create(&settings, 66, 3));
    ASSERT_TRUE(sim);
    auto sweep = [&] {
        for (double glyphSize : {0.5, 1.0, 0.0, 0.3}) {
            settings.glyphSize = glyphSize;
            gf_sim_reconfigure(sim.get(), &settings, 66);
            for (int width = 300; width <= 4000; width += 37) {
                gf_sim_set_aspect(sim.get(), width / 540.0);
                gf_sim_step(sim.get(), 1.0f / 60);
            }
        }
    };
    sweep();
    EXPECT_EQ(sim->streamCapacity, GF_MAX_STREAM_COUNT);
    EXPECT_EQ(sim->cellCapacity, int64_t{GF_MAX_STREAM_COUNT} * GF_MAX_ROW_COUNT);
    ScopedGate gate;
    sweep();
    EXPECT_EQ(gate.requests(), 0);
}

TEST(CoreHeap, CreateReturnsNullWhicheverAllocationFails)
{
    const Settings settings = MakeSettings(0.42);
    for (int64_t refused = 0; refused < 3; ++refused) {
        ScopedGate gate(refused);
        EXPECT_EQ(gf_sim_create(&settings, 66, 0), nullptr) << "allocation " << refused << " refused";
    }
    ScopedGate gate(3); // object, streams, cells
    SimPtr sim(gf_sim_create(&settings, 66, 0));
    EXPECT_TRUE(sim);
    EXPECT_EQ(gate.requests(), 3);
}

TEST(CoreHeap, FailedGrowthKeepsTheOldStreamsAndRetriesLater)
{
    const struct {
        int32_t newGlyphCount;
    } cases[] = {{66}, {4}};
    for (const auto& c : cases) {
        const Settings sparse = MakeSettings(0.0);
        SimPtr sim(gf_sim_create(&sparse, 66, 3));
        ASSERT_TRUE(sim);
        for (int i = 0; i < 100; ++i)
            gf_sim_step(sim.get(), 1.0f / 60);
        const std::vector<RainStream> streams(sim->streams, sim->streams + 60);
        const std::vector<int32_t> cells(sim->cells, sim->cells + 60 * GF_DEFAULT_ROW_COUNT);

        const Settings dense = MakeSettings(1.0, 0.9);
        {
            ScopedGate refuseAll(0);
            gf_sim_reconfigure(sim.get(), &dense, c.newGlyphCount);
        }
        EXPECT_EQ(sim->streamCount, 60);
        EXPECT_EQ(sim->streamCapacity, 60);
        EXPECT_EQ(std::memcmp(sim->streams, streams.data(), 60 * sizeof(RainStream)), 0);
        EXPECT_EQ(sim->settings.speed, 0.9); // the rest of the settings still apply
        EXPECT_EQ(sim->glyphCount, c.newGlyphCount);
        if (c.newGlyphCount == 66) {
            EXPECT_EQ(std::memcmp(sim->cells, cells.data(), cells.size() * sizeof(int32_t)), 0);
        } else {
            for (int32_t i = 0; i < 60 * GF_DEFAULT_ROW_COUNT; ++i)
                ASSERT_LT(sim->cells[i], c.newGlyphCount); // cells must fit the new glyph set
        }
        std::vector<GFGlyphInstance> out(65536);
        gf_sim_step(sim.get(), 1.0f / 60);
        gf_sim_fill_instances(sim.get(), out.data(), 65536);

        // The same settings again, with memory available, grow the rain after all.
        gf_sim_reconfigure(sim.get(), &dense, c.newGlyphCount);
        EXPECT_EQ(sim->streamCount, 900);
        EXPECT_EQ(sim->streamCapacity, 900);
    }
}

// A wider picture or a smaller glyph size that cannot get its memory leaves the rain as it was,
// breadth and glyph size included, and the same call later tries again.
TEST(CoreHeap, FailedGrowthForAspectOrGlyphSizeKeepsTheLayout)
{
    for (bool aspect : {true, false}) {
        Settings settings = MakeSettings(0.42);
        SimPtr sim(gf_sim_create(&settings, 66, 3));
        ASSERT_TRUE(sim);
        const std::vector<RainStream> streams(sim->streams, sim->streams + sim->streamCount);
        Settings smaller = settings;
        smaller.glyphSize = 0.0;
        {
            ScopedGate refuseAll(0);
            if (aspect)
                gf_sim_set_aspect(sim.get(), 48.0 / 9);
            else
                gf_sim_reconfigure(sim.get(), &smaller, 66);
        }
        EXPECT_EQ(sim->breadth, 1.0f);
        EXPECT_EQ(sim->settings.glyphSize, 0.5);
        EXPECT_EQ(sim->volume.rowCount, GF_DEFAULT_ROW_COUNT);
        ASSERT_EQ(sim->streamCount, 413);
        EXPECT_EQ(std::memcmp(sim->streams, streams.data(), streams.size() * sizeof(RainStream)), 0);

        if (aspect)
            gf_sim_set_aspect(sim.get(), 48.0 / 9);
        else
            gf_sim_reconfigure(sim.get(), &smaller, 66);
        EXPECT_EQ(sim->streamCount, aspect ? 1239 : 1652);
    }
}

} // namespace
