// core_fuzz.cpp - the rain core driven by arbitrary call sequences.
//
// The input decodes into create, step, reconfigure, aspect, colour and fill calls with any
// arguments: seeds, glyph counts 0, negative and huge, time steps 0, negative, NaN, infinite and
// huge, settings (glyph size too), aspects and colours with NaN, infinities, negative and above-1
// values, null colours, fill capacities 0, negative, tiny and exact. Each fill's
// output ends exactly where its allocation ends, so AddressSanitizer sees any write past the
// capacity. Invariants, besides no undefined behaviour:
//   - a fill returns at most its capacity and at most gf_sim_instance_bound, and every record is
//     finite with its cell an integral value in [0, glyph count) and its colour channels in [0, 1];
//   - the rain never dies: after any sequence, ordinary settings at density 1 and a minute of
//     1/60 s steps show glyphs again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "gfcore.h"

namespace {

[[noreturn]] void Broken(const char* invariant, double detail)
{
    std::fprintf(stderr, "invariant broken: %s (%.9g)\n", invariant, detail);
    std::abort();
}

// A double from a small menu of hostile values, or any bit pattern.
double HostileDouble(FuzzedDataProvider& in)
{
    static const double kMenu[] = {
        0.0, -0.0, 1.0, 0.42, 0.08, 0.5, -1.0, 2.0, 1e300, -1e300, 1e9, -1e9, 1e-300,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
        1.0000001, -0.05,
    };
    if (in.ConsumeBool())
        return in.PickValueInArray(kMenu);
    return in.ConsumeFloatingPoint<double>();
}

float HostileStep(FuzzedDataProvider& in)
{
    static const float kMenu[] = {
        1.0f / 60, 0.1f, 0.0f, -0.0f, -1.0f / 60, 1e30f, -1e30f, 3e38f, 4096.0f, 1e-40f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
    };
    if (in.ConsumeBool())
        return in.PickValueInArray(kMenu);
    return in.ConsumeFloatingPoint<float>();
}

// A colour of three hostile channels, or (now and then) none.
const float* HostileColour(FuzzedDataProvider& in, float (&colour)[3])
{
    static const float kMenu[] = {
        0.0f, -0.0f, 0.5f, 1.0f, 1.5f, -1.0f, 1e30f, -3e38f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
    };
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
        return nullptr;
    for (float& channel : colour)
        channel = in.ConsumeBool() ? in.PickValueInArray(kMenu) : in.ConsumeFloatingPoint<float>();
    return colour;
}

int32_t HostileGlyphCount(FuzzedDataProvider& in)
{
    static const int32_t kMenu[] = {0, 1, 2, 66, -1, -66, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max(), 1 << 24, (1 << 24) + 1};
    if (in.ConsumeBool())
        return in.PickValueInArray(kMenu);
    return in.ConsumeIntegral<int32_t>();
}

Settings HostileSettings(FuzzedDataProvider& in)
{
    Settings settings;
    settings.density = HostileDouble(in);
    settings.speed = HostileDouble(in);
    settings.bloomIntensity = HostileDouble(in);
    settings.encoding = in.ConsumeIntegral<int32_t>();
    settings.waves = in.ConsumeIntegral<int32_t>();
    settings.glyphSize = HostileDouble(in);
    return settings;
}

const char* const kRecordFieldNames[8] = {
    "record finite: px", "record finite: py", "record finite: pz", "record finite: cell",
    "record finite: bright", "record finite: cr", "record finite: cg", "record finite: cb",
};

// The glyph count the records must stay below, as the caller passed it.
int64_t GlyphLimit(int32_t glyphCount) { return glyphCount > 1 ? glyphCount : 1; }

// The largest capacity the hostile menu asks for; a full fill asks for the simulation's bound.
constexpr int32_t kManyRecords = 40000;
// The largest bound there is: 14,400 streams (density 1, 64:9, glyph size 0) of 38 glyphs.
constexpr int32_t kAllRecords = 14400 * 38;

// Fills into an allocation of exactly `capacity` records (none for capacity <= 0) and checks the
// records. Returns how many were written.
int32_t CheckedFill(const RainSim* sim, int32_t capacity, int32_t glyphCount)
{
    const std::size_t slots = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    // malloc, not a vector: no spare capacity after the last slot. The large one is made once.
    static auto* const all = static_cast<GFGlyphInstance*>(std::malloc(kAllRecords * sizeof(GFGlyphInstance)));
    auto* out = capacity == kAllRecords
                    ? all
                    : static_cast<GFGlyphInstance*>(std::malloc(slots * sizeof(GFGlyphInstance) + (slots ? 0 : 1)));
    const int32_t written = gf_sim_fill_instances(sim, out, capacity);
    if (written < 0 || static_cast<std::size_t>(written) > slots)
        Broken("fill count within [0, capacity]", written);
    if (written > gf_sim_instance_bound(sim))
        Broken("fill count within the instance bound", written);
    if (gf_sim_instance_bound(sim) > kAllRecords)
        Broken("instance bound within the largest layout's", gf_sim_instance_bound(sim));
    const int64_t limit = GlyphLimit(glyphCount);
    for (int32_t i = 0; i < written; ++i) {
        const GFGlyphInstance& r = out[i];
        const float values[] = {r.px, r.py, r.pz, r.cell, r.bright, r.cr, r.cg, r.cb};
        for (int k = 0; k < 8; ++k)
            if (!std::isfinite(values[k]))
                Broken(kRecordFieldNames[k], values[k]);
        if (r.cell < 0.0f || static_cast<double>(r.cell) >= static_cast<double>(limit) ||
            r.cell != std::floor(r.cell))
            Broken("cell integral and within [0, glyph count)", r.cell);
        for (float channel : {r.cr, r.cg, r.cb})
            if (!(channel >= 0.0f && channel <= 1.0f))
                Broken("colour channel within [0, 1]", channel);
    }
    if (out != all)
        std::free(out);
    return written;
}

// Capacities: 0, negative, tiny, or exactly what a full fill writes (found with a first fill).
int32_t HostileCapacity(FuzzedDataProvider& in, const RainSim* sim, int32_t glyphCount)
{
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        return 0;
    case 1:
        return in.ConsumeIntegralInRange<int32_t>(std::numeric_limits<int32_t>::min(), -1);
    case 2:
        return in.ConsumeIntegralInRange<int32_t>(1, 8);
    case 3:
        return in.ConsumeIntegralInRange<int32_t>(1, kManyRecords);
    default: {
        const int32_t all = CheckedFill(sim, kAllRecords, glyphCount);
        return all - in.ConsumeIntegralInRange<int32_t>(0, 1);
    }
    }
}

void ExpectRainAlive(RainSim* sim, int32_t glyphCount)
{
    Settings ordinary;
    ordinary.density = 1.0;
    gf_sim_reconfigure(sim, &ordinary, glyphCount);
    // Looked at every tenth of a second, from the start; one record shows the rain is there.
    for (int tenth = 0; tenth <= 600; ++tenth) {
        if (CheckedFill(sim, 1, glyphCount) > 0)
            return;
        for (int frame = 0; frame < 6; ++frame)
            gf_sim_step(sim, 1.0f / 60);
    }
    Broken("glyphs within a minute of ordinary steps at density 1", 0);
}

struct SimOwner {
    RainSim* sim = nullptr;
    ~SimOwner() { gf_sim_destroy(sim); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    SimOwner owner;
    Settings settings = HostileSettings(in);
    int32_t glyphCount = HostileGlyphCount(in);
    owner.sim = gf_sim_create(&settings, glyphCount, in.ConsumeIntegral<uint64_t>());
    if (!owner.sim)
        Broken("create succeeds when memory is plentiful", 0);

    int stepBudget = 96;
    for (int call = 0; call < 24 && in.remaining_bytes() > 0; ++call) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            gf_sim_step(owner.sim, HostileStep(in));
            break;
        case 1: { // a run of equal steps, as a frame loop makes them (96 in all, to keep inputs fast)
            const float dt = HostileStep(in);
            for (int n = in.ConsumeIntegralInRange<int>(1, 32); n > 0 && stepBudget > 0; --n, --stepBudget)
                gf_sim_step(owner.sim, dt);
            break;
        }
        case 2:
            settings = HostileSettings(in);
            glyphCount = HostileGlyphCount(in);
            gf_sim_reconfigure(owner.sim, &settings, glyphCount);
            break;
        case 3:
        case 4:
            CheckedFill(owner.sim, HostileCapacity(in, owner.sim, glyphCount), glyphCount);
            break;
        case 5: {
            float trail[3], head[3];
            const float* trailColour = HostileColour(in, trail);
            gf_sim_set_colours(owner.sim, trailColour, HostileColour(in, head));
            break;
        }
        case 6:
            gf_sim_set_aspect(owner.sim, HostileDouble(in));
            break;
        default:
            gf_sim_destroy(owner.sim);
            owner.sim = nullptr;
            settings = HostileSettings(in);
            glyphCount = HostileGlyphCount(in);
            owner.sim = gf_sim_create(&settings, glyphCount, in.ConsumeIntegral<uint64_t>());
            if (!owner.sim)
                Broken("create succeeds when memory is plentiful", 0);
            break;
        }
    }
    CheckedFill(owner.sim, kAllRecords, glyphCount);
    ExpectRainAlive(owner.sim, glyphCount);
    return 0;
}
