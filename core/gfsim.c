/* gfsim.c - a RainSim's life: creation, spawning streams, sizing the arrays, reconfiguring and
 * destruction. Stepping lives in gfstep.c, the per-frame glyph list in gfinstances.c.
 *
 * The draws of a spawn are made in a fixed order (x, z, speed factor, trail length, the cells row by
 * row, phase, jitter, head height); that order is part of the rain's identity. */
#include <stdint.h>

#include "gfheap.h"
#include "gfsim_internal.h"

static const RainVolume kVolume = {
    38.0f,  /* halfWidth */
    28.0f,  /* top */
    1.55f,  /* rowSpacing */
    10.0f,  /* zNear */
    -42.0f  /* zFar */
};

/* Recycled streams re-enter within this many rows above the top. */
static const float kRecycleRows = 8.0f;

int32_t gf_sim_stream_count(double density)
{
    float count = (float)density * 840.0f + 60.0f + 0.5f;
    /* Keep the conversion defined for densities far outside [0, 1]. */
    if (!(count > -2147483520.0f)) /* also NaN */
        count = 0.0f;
    /* Above density 1 the count stays at density 1's: a huge density must not ask for gigabytes. */
    if (count > (float)GF_MAX_STREAM_COUNT)
        count = (float)GF_MAX_STREAM_COUNT;
    return (int32_t)count;
}

void gf_sim_spawn_stream(RainSim* sim, int32_t index, int full)
{
    RainStream* stream = &sim->streams[index];
    const RainVolume* volume = &sim->volume;
    uint64_t* rng = &sim->rngState;

    stream->x = gf_rng_range(rng, -volume->halfWidth, volume->halfWidth);
    stream->z = gf_rng_range(rng, volume->zFar, volume->zNear);
    stream->speedFactor = gf_rng_range(rng, 0.7f, 1.35f);
    const int32_t longest = GF_ROW_COUNT > 10 ? GF_ROW_COUNT : 10;
    stream->trailLength = gf_rng_below(rng, longest - 8) + 9;
    int32_t* cells = sim->cells + (int64_t)index * GF_ROW_COUNT;
    for (int32_t row = 0; row < GF_ROW_COUNT; ++row)
        cells[row] = gf_sim_draw_cell(sim);
    stream->phase = gf_rng_range(rng, 0.0f, 6.2831855f);
    stream->jitter = gf_rng_range(rng, 0.0f, volume->rowSpacing);
    const float rowsAbove = full ? (float)GF_ROW_COUNT : kRecycleRows;
    stream->y = (gf_rng_uniform(rng) * rowsAbove) * volume->rowSpacing + volume->top;
}

int gf_sim_alloc_streams(RainSim* sim, int32_t count)
{
    if (count < 0)
        count = 0;
    if (count > sim->streamCapacity) {
        /* Allocate before freeing, so a failure leaves the old arrays and streams in place. */
        RainStream* streams = (RainStream*)gf_heap_alloc((size_t)count, sizeof(RainStream));
        const size_t cellCount = (size_t)count * GF_ROW_COUNT + GF_CELL_PADDING;
        int32_t* cells = streams ? (int32_t*)gf_heap_alloc(cellCount, sizeof(int32_t)) : NULL;
        if (!cells) {
            gf_heap_free(streams);
            return 0;
        }
        gf_heap_free(sim->streams);
        gf_heap_free(sim->cells);
        sim->streams = streams;
        sim->cells = cells;
        sim->streamCapacity = count;
    }
    sim->streamCount = count;
    for (int32_t i = 0; i < count; ++i)
        gf_sim_spawn_stream(sim, i, 1);
    return 1;
}

RainSim* gf_sim_create(const Settings* settings, int32_t glyphCount, uint64_t seed)
{
    RainSim* sim = (RainSim*)gf_heap_alloc(1, sizeof(RainSim));
    if (!sim)
        return NULL;
    sim->settings = *settings;
    sim->glyphCount = glyphCount > 1 ? glyphCount : 1;
    sim->volume = kVolume;
    gf_clock_reset(&sim->time);
    gf_sim_set_colours(sim, NULL, NULL);
    sim->streamCount = 0;
    sim->streamCapacity = 0;
    sim->streams = NULL;
    sim->cells = NULL;
    sim->rngState = seed ? seed : GF_RNG_DEFAULT_SEED;
    if (!gf_sim_alloc_streams(sim, gf_sim_stream_count(settings->density))) {
        gf_sim_destroy(sim);
        return NULL;
    }
    return sim;
}

/* Draws every cell of every live stream again, streams in order, rows ascending. */
static void redraw_cells(RainSim* sim)
{
    const int64_t cellCount = (int64_t)sim->streamCount * GF_ROW_COUNT;
    for (int64_t i = 0; i < cellCount; ++i)
        sim->cells[i] = gf_sim_draw_cell(sim);
}

void gf_sim_reconfigure(RainSim* sim, const Settings* settings, int32_t glyphCount)
{
    const int32_t newCount = gf_sim_stream_count(settings->density);
    const int32_t oldCount = gf_sim_stream_count(sim->settings.density);
    const double oldDensity = sim->settings.density;
    const int32_t oldGlyphCount = sim->glyphCount;

    sim->settings = *settings;
    sim->glyphCount = glyphCount > 1 ? glyphCount : 1;

    if (newCount != oldCount) {
        if (gf_sim_alloc_streams(sim, newCount))
            return;
        /* The arrays could not grow: keep the old streams, and the density that describes them so
         * that the next reconfiguration tries again. Their cells must still fit the glyph set. */
        sim->settings.density = oldDensity;
    }
    if (sim->glyphCount != oldGlyphCount)
        redraw_cells(sim);
}

/* NaN fails both comparisons and becomes 0. */
static float colour_channel(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

static void set_colour(float out[3], const float colour[3], const float fallback[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = colour_channel(colour ? colour[i] : fallback[i]);
}

void gf_sim_set_colours(RainSim* sim, const float trail[3], const float head[3])
{
    static const float kDefaultTrail[3] = GF_DEFAULT_TRAIL_COLOUR;
    static const float kDefaultHead[3] = GF_DEFAULT_HEAD_COLOUR;
    set_colour(sim->trailColour, trail, kDefaultTrail);
    set_colour(sim->headColour, head, kDefaultHead);
}

void gf_sim_destroy(RainSim* sim)
{
    if (!sim)
        return;
    gf_heap_free(sim->streams);
    gf_heap_free(sim->cells);
    gf_heap_free(sim);
}
