/* gfsim_internal.h - the inside of a RainSim, shared by the core's files and its white-box tests.
 *
 * The public header keeps RainSim opaque; nothing outside the core and its tests includes this.
 *
 * Geometry of a stream: row r lies at height (top - jitter) - r * rowSpacing. The head row is
 * h = trunc(((top - jitter) - y) / rowSpacing); the rows first = max(0, h - trailLength + 1) to
 * last = min(GF_ROW_COUNT - 1, h) are visible, none when last < first. */
#ifndef GLIMMERFALL_GFSIM_INTERNAL_H
#define GLIMMERFALL_GFSIM_INTERNAL_H

#include <stdint.h>

#include "gfclock.h"
#include "gfcore.h"
#include "gfrng.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows per stream, the same for every RainSim: the stride of its cells. */
#define GF_ROW_COUNT 38

/* The box the rain falls through; set at creation and never changed. */
typedef struct RainVolume {
    float halfWidth;  /* streams are placed at x in [-halfWidth, halfWidth) */
    float top;        /* height of row 0 before a stream's jitter */
    float rowSpacing; /* vertical distance between two rows */
    float zNear;      /* depth range [zFar, zNear) */
    float zFar;
} RainVolume;

/* One column of glyphs. */
typedef struct RainStream {
    float x, z;          /* fixed while the stream lives */
    float y;             /* height of the head; decreases as it falls */
    float speedFactor;   /* personal multiplier of the fall rate, [0.7, 1.35) */
    float phase;         /* phase of the brightness waves, [0, 2 pi) */
    float jitter;        /* downward offset of all rows, [0, rowSpacing) */
    int32_t trailLength; /* rows from the head upward that can be visible, 9 .. max(GF_ROW_COUNT, 10) */
} RainStream;

struct RainSim {
    Settings settings;      /* the core reads density, speed and waves */
    int32_t glyphCount;     /* at least 1 */
    GFClock time;           /* simulated seconds; folds by whole wave periods after an hour */
    uint64_t rngState;
    int32_t streamCount;    /* live streams */
    int32_t streamCapacity; /* stream slots allocated; never shrinks */
    RainStream* streams;    /* streamCapacity records */
    int32_t* cells;         /* streamCapacity * GF_ROW_COUNT glyph indices, stream-major, followed by
                               GF_CELL_PADDING spare zeros */
    RainVolume volume;
    float trailColour[3];   /* written into every trail record */
    float headColour[3];    /* written into every head record */
};


/* The fill reads cells four rows at a time and may read up to three past a stream's last row. */
#define GF_CELL_PADDING 4

/* Head rows are clamped to +-GF_HEAD_ROW_LIMIT so that absurd time steps cannot overflow an int. */
#define GF_HEAD_ROW_LIMIT 1048576.0f

static inline int32_t gf_stream_head_row(const RainVolume* volume, const RainStream* stream)
{
    float rows = ((volume->top - stream->jitter) - stream->y) / volume->rowSpacing;
    if (!(rows < GF_HEAD_ROW_LIMIT)) /* also NaN */
        rows = GF_HEAD_ROW_LIMIT;
    if (rows < -GF_HEAD_ROW_LIMIT)
        rows = -GF_HEAD_ROW_LIMIT;
    return (int32_t)rows; /* truncation toward zero */
}

/* First and last visible row for head row `head`; nothing is visible when *last < *first. */
static inline void gf_stream_visible_rows(int32_t head, int32_t trailLength, int32_t* first,
                                          int32_t* last)
{
    const int32_t top = head - trailLength + 1;
    *first = top > 0 ? top : 0;
    *last = head < GF_ROW_COUNT - 1 ? head : GF_ROW_COUNT - 1;
}

/* The stream count of density 1, the most there can be. */
#define GF_MAX_STREAM_COUNT 900

/* Stream count for a density: trunc(float(density) * 840 + 60 + 0.5), at most GF_MAX_STREAM_COUNT;
 * NaN gives 0. */
int32_t gf_sim_stream_count(double density);

/* Sizes the stream arrays for `count` streams (negative counts are 0), growing them only when
 * count exceeds the capacity, and spawns every stream with full = 1. Returns 0 and changes
 * nothing when the arrays cannot grow. */
int gf_sim_alloc_streams(RainSim* sim, int32_t count);

/* (Re)initialises stream `index`: full = 1 places its head anywhere in the GF_ROW_COUNT rows above the
 * top, full = 0 within eight rows above it. */
void gf_sim_spawn_stream(RainSim* sim, int32_t index, int full);

/* A new glyph index for one cell: a bounded draw when there are two glyphs or more, else 0
 * without a draw. */
static inline int32_t gf_sim_draw_cell(RainSim* sim)
{
    return sim->glyphCount >= 2 ? gf_rng_below(&sim->rngState, sim->glyphCount) : 0;
}

#ifdef __cplusplus
}
#endif

#endif /* GLIMMERFALL_GFSIM_INTERNAL_H */
