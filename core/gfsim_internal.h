/* gfsim_internal.h - the inside of a RainSim, shared by the core's files and its white-box tests.
 *
 * The public header keeps RainSim opaque; nothing outside the core and its tests includes this.
 *
 * Geometry of a stream: row r lies at height (top - jitter) - r * rowSpacing. The head row is
 * h = trunc(((top - jitter) - y) / rowSpacing); the rows first = max(0, h - trailLength + 1) to
 * last = min(rowCount - 1, h) are visible, none when last < first. */
#ifndef GLIMMERFALL_GFSIM_INTERNAL_H
#define GLIMMERFALL_GFSIM_INTERNAL_H

#include <stdint.h>

#include "gfclock.h"
#include "gfcore.h"
#include "gfrng.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows per stream at glyph scale 1, the stride of the cells of today's rain. */
#define GF_DEFAULT_ROW_COUNT 38
/* The longest trail a spawn draws, in glyphs, whatever the glyph size. */
#define GF_TRAIL_LONGEST 38
/* Rows per stream at the smallest glyph scale (0.5): round(38 / 0.5). */
#define GF_MAX_ROW_COUNT 76

/* The box the rain falls through; it follows the breadth and the glyph scale. */
typedef struct RainVolume {
    float halfWidth;  /* streams are placed at x in [-halfWidth, halfWidth) */
    float top;        /* height of row 0 before a stream's jitter */
    float rowSpacing; /* vertical distance between two rows */
    float zNear;      /* depth range [zFar, zNear) */
    float zFar;
    int32_t rowCount; /* rows per stream: the stride of its cells */
    /* Above the default glyph size the box widens with depth to the view's extent there: a stream
     * at depth z is placed at x in [-w, w) * halfWidth with w = max(1, (spreadEyeZ - z) *
     * spreadPerDepth). spreadPerDepth 0 keeps the box as wide at every depth (today's layout). */
    float spreadEyeZ;
    float spreadPerDepth;
} RainVolume;

/* One column of glyphs. */
typedef struct RainStream {
    float x, z;          /* fixed while the stream lives */
    float y;             /* height of the head; decreases as it falls */
    float speedFactor;   /* personal multiplier of the fall rate, [0.7, 1.35) */
    float phase;         /* phase of the brightness waves, [0, 2 pi) */
    float jitter;        /* downward offset of all rows, [0, rowSpacing) */
    int32_t trailLength; /* rows from the head upward that can be visible, 9 .. GF_TRAIL_LONGEST */
} RainStream;

struct RainSim {
    Settings settings;      /* the core reads density, speed and waves */
    int32_t glyphCount;     /* at least 1 */
    GFClock time;           /* simulated seconds; folds by whole wave periods after an hour */
    uint64_t rngState;
    int32_t streamCount;    /* live streams */
    int32_t streamCapacity; /* stream slots allocated; never shrinks */
    int64_t cellCapacity;   /* cells allocated (padding aside); never shrinks */
    RainStream* streams;    /* streamCapacity records */
    int32_t* cells;         /* streamCount * volume.rowCount glyph indices, stream-major, followed
                               by at least GF_CELL_PADDING spare zeros */
    RainVolume volume;
    float breadth;          /* the breadth the volume is laid out for, from gf_sim_set_aspect */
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

/* First and last visible row for head row `head` of a stream of `rowCount` rows; nothing is
 * visible when *last < *first. */
static inline void gf_stream_visible_rows(int32_t head, int32_t trailLength, int32_t rowCount,
                                          int32_t* first, int32_t* last)
{
    const int32_t top = head - trailLength + 1;
    *first = top > 0 ? top : 0;
    *last = head < rowCount - 1 ? head : rowCount - 1;
}

/* The stream count of density 1 at breadth 1 and glyph scale 1. */
#define GF_DENSITY_MAX_STREAM_COUNT 900
/* The most streams there can be: density 1 at breadth 4 and glyph scale 0.5. */
#define GF_MAX_STREAM_COUNT (GF_DENSITY_MAX_STREAM_COUNT * 4 * 4)

/* The density's count, trunc(float(density) * 840 + 60 + 0.5) at most GF_DENSITY_MAX_STREAM_COUNT
 * (NaN gives 0, far negative densities a negative count), times breadth / scale^2 rounded to
 * nearest when positive. `breadth` comes from gf_breadth and `scale` from gf_glyph_scale. */
int32_t gf_sim_stream_count(double density, float breadth, float scale);

/* Rows per stream at glyph scale `scale` (from gf_glyph_scale): round(38 / scale), 19 .. 76. */
int32_t gf_sim_row_count(float scale);

/* The box for a breadth and the glyph size of `settings`. */
RainVolume gf_sim_volume(float breadth, const Settings* settings);

/* Lays the rain out as `count` streams (negative counts are 0) in `volume`, growing the arrays
 * only when they are too small, and spawns every stream with full = 1. Returns 0 and changes
 * nothing when the arrays cannot grow. */
int gf_sim_lay_out(RainSim* sim, int32_t count, const RainVolume* volume);

/* (Re)initialises stream `index`: full = 1 places its head anywhere in the rowCount rows above
 * the top, full = 0 within eight rows above it. */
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
