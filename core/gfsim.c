/* gfsim.c - a RainSim's life: creation, spawning streams, sizing the arrays, reconfiguring and
 * destruction. Stepping lives in gfstep.c, the per-frame glyph list in gfinstances.c.
 *
 * The draws of a spawn are made in a fixed order (x, z, speed factor, trail length, the cells row by
 * row, phase, jitter, head height); that order is part of the rain's identity. */
#include <stdint.h>

#include "gfheap.h"
#include "gfsim_internal.h"

/* Recycled streams re-enter within this many rows above the top. */
static const float kRecycleRows = 8.0f;

void gf_sim_spawn_stream(RainSim* sim, int32_t index, int full)
{
    RainStream* stream = &sim->streams[index];
    const RainVolume* volume = &sim->volume;
    uint64_t* rng = &sim->rngState;

    if (volume->spreadPerDepth > 0.0f) {
        /* The same draws in the same order, the x one across a box that widens with depth. */
        const float across = gf_rng_range(rng, -1.0f, 1.0f);
        stream->z = gf_rng_range(rng, volume->zFar, volume->zNear);
        const float widen = (volume->spreadEyeZ - stream->z) * volume->spreadPerDepth;
        stream->x = across * volume->halfWidth * (widen > 1.0f ? widen : 1.0f);
    } else {
        stream->x = gf_rng_range(rng, -volume->halfWidth, volume->halfWidth);
        stream->z = gf_rng_range(rng, volume->zFar, volume->zNear);
    }
    stream->speedFactor = gf_rng_range(rng, 0.7f, 1.35f);
    stream->trailLength = gf_rng_below(rng, GF_TRAIL_LONGEST - 8) + 9;
    int32_t* cells = sim->cells + (int64_t)index * volume->rowCount;
    for (int32_t row = 0; row < volume->rowCount; ++row)
        cells[row] = gf_sim_draw_cell(sim);
    stream->phase = gf_rng_range(rng, 0.0f, 6.2831855f);
    stream->jitter = gf_rng_range(rng, 0.0f, volume->rowSpacing);
    const float rowsAbove = full ? (float)volume->rowCount : kRecycleRows;
    stream->y = (gf_rng_uniform(rng) * rowsAbove) * volume->rowSpacing + volume->top;
}

int gf_sim_lay_out(RainSim* sim, int32_t count, const RainVolume* volume)
{
    if (count < 0)
        count = 0;
    const int64_t cellCount = (int64_t)count * volume->rowCount;
    if (count > sim->streamCapacity || cellCount > sim->cellCapacity) {
        /* Allocate before freeing, so a failure leaves the old arrays and streams in place. The
         * larger of old and new on each axis: a layout never needs more than ever before. */
        const int32_t streamSlots = count > sim->streamCapacity ? count : sim->streamCapacity;
        const int64_t cellSlots = cellCount > sim->cellCapacity ? cellCount : sim->cellCapacity;
        RainStream* streams = (RainStream*)gf_heap_alloc((size_t)streamSlots, sizeof(RainStream));
        int32_t* cells = streams ? (int32_t*)gf_heap_alloc((size_t)cellSlots + GF_CELL_PADDING, sizeof(int32_t))
                                 : NULL;
        if (!cells) {
            gf_heap_free(streams);
            return 0;
        }
        gf_heap_free(sim->streams);
        gf_heap_free(sim->cells);
        sim->streams = streams;
        sim->cells = cells;
        sim->streamCapacity = streamSlots;
        sim->cellCapacity = cellSlots;
    }
    sim->volume = *volume;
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
    sim->breadth = 1.0f;
    gf_clock_reset(&sim->time);
    gf_sim_set_colours(sim, NULL, NULL);
    sim->streamCount = 0;
    sim->streamCapacity = 0;
    sim->cellCapacity = 0;
    sim->streams = NULL;
    sim->cells = NULL;
    sim->rngState = seed ? seed : GF_RNG_DEFAULT_SEED;
    const RainVolume volume = gf_sim_volume(sim->breadth, settings);
    const float scale = gf_glyph_scale(settings->glyphSize);
    if (!gf_sim_lay_out(sim, gf_sim_stream_count(settings->density, sim->breadth, scale), &volume)) {
        gf_sim_destroy(sim);
        return NULL;
    }
    return sim;
}

/* Draws every cell of every live stream again, streams in order, rows ascending. */
static void redraw_cells(RainSim* sim)
{
    const int64_t cellCount = (int64_t)sim->streamCount * sim->volume.rowCount;
    for (int64_t i = 0; i < cellCount; ++i)
        sim->cells[i] = gf_sim_draw_cell(sim);
}

static int same_volume(const RainVolume* a, const RainVolume* b)
{
    return a->halfWidth == b->halfWidth && a->rowSpacing == b->rowSpacing && a->rowCount == b->rowCount &&
           a->spreadPerDepth == b->spreadPerDepth;
}

/* The layout of sim->settings at `breadth`, respawning every stream when it differs from the
 * current one. Returns -1 when the arrays could not grow (nothing changed), 1 after a respawn,
 * 0 when the layout was already this one. */
static int follow_layout(RainSim* sim, float breadth)
{
    const RainVolume volume = gf_sim_volume(breadth, &sim->settings);
    int32_t count = gf_sim_stream_count(sim->settings.density, breadth, gf_glyph_scale(sim->settings.glyphSize));
    if (count < 0)
        count = 0;
    if (count == sim->streamCount && same_volume(&volume, &sim->volume))
        return 0;
    return gf_sim_lay_out(sim, count, &volume) ? 1 : -1;
}

void gf_sim_reconfigure(RainSim* sim, const Settings* settings, int32_t glyphCount)
{
    const Settings old = sim->settings;
    const int32_t oldGlyphCount = sim->glyphCount;

    sim->settings = *settings;
    sim->glyphCount = glyphCount > 1 ? glyphCount : 1;

    const int laidOut = follow_layout(sim, sim->breadth);
    if (laidOut > 0)
        return;
    if (laidOut < 0) {
        /* The arrays could not grow: keep the old streams, and the density and glyph size that
         * describe them so that the next reconfiguration tries again. Their cells must still fit
         * the glyph set. */
        sim->settings.density = old.density;
        sim->settings.glyphSize = old.glyphSize;
    }
    if (sim->glyphCount != oldGlyphCount)
        redraw_cells(sim);
}

void gf_sim_set_aspect(RainSim* sim, double aspect)
{
    const float breadth = gf_breadth(aspect);
    if (breadth == sim->breadth)
        return;
    /* When the arrays cannot grow the old breadth stays, and the next call tries again. */
    if (follow_layout(sim, breadth) >= 0)
        sim->breadth = breadth;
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
