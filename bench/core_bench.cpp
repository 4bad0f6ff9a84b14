// core_bench.cpp - the cost of one frame of rain (step + fill) against the floor set by memory.
//
// The renderer has the fill write straight into a mapped GPU buffer, memory that is never in the
// processor's cache. Both measurements here therefore write into a 256 MiB arena, walked round
// robin so that every frame lands on cold memory:
//   Frame/<density %>/<waves>   step + fill of a rain that has filled the volume (manual time,
//                               measured as this thread's processor time);
//                               counters: records per frame, floor_us, ratio = frame / floor.
//   floor_us                    writing the same number of 32-byte records into the arena, in
//                               the same run, right after each frame.
//   Sine                        the batch sine alone, per argument, in cache.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfcore.h"
#include "gfsine.h"

namespace {

// This thread's processor time in seconds. The machines that run this are shared, so wall time
// would count other processes; a stall on memory still counts, as it should.
double ThreadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Cold memory for the records, handed out round robin.
class Arena {
public:
    static Arena& Shared()
    {
        static Arena arena(size_t{256} << 20);
        return arena;
    }

    // Room for `records` records at the next position, wrapping to the start when needed.
    GFGlyphInstance* Take(size_t records)
    {
        if (next_ + records > count_)
            next_ = 0;
        return base_ + next_;
    }
    // Moves past the `used` records written at the last Take, keeping 64-byte alignment.
    void Advance(size_t used) { next_ += (used + 1) & ~size_t{1}; }

private:
    explicit Arena(size_t bytes) : count_(bytes / sizeof(GFGlyphInstance))
    {
        base_ = static_cast<GFGlyphInstance*>(std::aligned_alloc(64, bytes));
        std::memset(base_, 0, bytes); // fault every page in once, outside any measurement
    }
    GFGlyphInstance* base_;
    size_t count_;
    size_t next_ = 0;
};

const int32_t kCapacity = 65536; // the renderer's instance buffer

// The floor: plain 32-byte record stores, in order, nothing computed.
void WriteRecords(GFGlyphInstance* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        out[i] = GFGlyphInstance{f, f, f, f, f, f, f, f};
    }
    benchmark::ClobberMemory();
}

void BM_Frame(benchmark::State& state)
{
    Settings settings;
    settings.density = static_cast<double>(state.range(0)) / 100.0;
    settings.waves = static_cast<int32_t>(state.range(1));
    RainSim* sim = gf_sim_create(&settings, 66, 0);
    const float dt = 1.0f / 60;
    for (int frame = 0; frame < 60 * 20; ++frame) // 20 s: every stream has entered the volume
        gf_sim_step(sim, dt);

    Arena& arena = Arena::Shared();
    double frameSeconds = 0, floorSeconds = 0;
    int64_t records = 0;
    for (auto _ : state) {
        GFGlyphInstance* out = arena.Take(kCapacity);
        const double t0 = ThreadSeconds();
        gf_sim_step(sim, dt);
        const int32_t count = gf_sim_fill_instances(sim, out, kCapacity);
        benchmark::ClobberMemory();
        const double t1 = ThreadSeconds();
        arena.Advance(static_cast<size_t>(count));

        GFGlyphInstance* floorOut = arena.Take(static_cast<size_t>(count));
        const double t2 = ThreadSeconds();
        WriteRecords(floorOut, count);
        const double t3 = ThreadSeconds();
        arena.Advance(static_cast<size_t>(count));

        const double seconds = t1 - t0;
        state.SetIterationTime(seconds);
        frameSeconds += seconds;
        floorSeconds += t3 - t2;
        records += count;
    }
    gf_sim_destroy(sim);

    const double frames = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(records) / frames;
    state.counters["frame_us"] = frameSeconds / frames * 1e6;
    state.counters["floor_us"] = floorSeconds / frames * 1e6;
    state.counters["ratio"] = frameSeconds / floorSeconds;
}
BENCHMARK(BM_Frame)
    ->ArgNames({"density%", "waves"})
    ->ArgsProduct({{0, 42, 100}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Sine(benchmark::State& state)
{
    const int32_t n = 38; // one stream's rows
    std::vector<float> in(n), out(n);
    for (int32_t i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(i) * 0.5f + 1.3f - 4000.0f;
    for (auto _ : state) {
        gf_sinf_batch(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Sine);

} // namespace
