/* gfrecords.h - writing glyph instance records into the output array.
 *
 * The output is usually mapped GPU memory: write-only, uncached, and the most expensive thing the
 * fill touches. Records are therefore written in order, once, as whole 16-byte halves, never field
 * by field. Rows of one stream share x, z and colour and differ in y, cell and brightness. With
 * SSE2, four rows held in registers become four records with a few shuffles; elsewhere plain C
 * writes the same bytes one record at a time. */
#ifndef GLIMMERFALL_GFRECORDS_H
#define GLIMMERFALL_GFRECORDS_H

#include <stdint.h>

#include "gfcore.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GF_RECORDS_SSE2 1
#else
#define GF_RECORDS_SSE2 0
#endif

/* The fixed part of a stream's records: position columns and colour. */
typedef struct GFRunStyle {
    float x, z;
    float red, green, blue;
} GFRunStyle;

static inline void gf_write_record(GFGlyphInstance* out, const GFRunStyle* style, float y, float cell,
                                   float bright)
{
#if GF_RECORDS_SSE2
    float* o = &out->px;
    _mm_storeu_ps(o, _mm_setr_ps(style->x, y, style->z, cell));
    _mm_storeu_ps(o + 4, _mm_setr_ps(bright, style->red, style->green, style->blue));
#else
    GFGlyphInstance record;
    record.px = style->x;
    record.py = y;
    record.pz = style->z;
    record.cell = cell;
    record.bright = bright;
    record.cr = style->red;
    record.cg = style->green;
    record.cb = style->blue;
    *out = record;
#endif
}

#if GF_RECORDS_SSE2

/* A style spread over vector lanes, set up once per stream. */
typedef struct GFRunLanes {
    __m128 xs, zs;
    __m128 colour; /* 0, red, green, blue */
} GFRunLanes;

static inline GFRunLanes gf_run_lanes(const GFRunStyle* style)
{
    GFRunLanes lanes;
    lanes.xs = _mm_set1_ps(style->x);
    lanes.zs = _mm_set1_ps(style->z);
    lanes.colour = _mm_setr_ps(0.0f, style->red, style->green, style->blue);
    return lanes;
}

/* out[i] = {x, ys[i], z, cells[i], brights[i], colour} for the four lanes i. */
static inline void gf_write_four_records(GFGlyphInstance* out, const GFRunLanes* lanes, __m128 ys,
                                         __m128 cells, __m128 brights)
{
    const __m128 xy01 = _mm_unpacklo_ps(lanes->xs, ys);    /* x y0 x y1 */
    const __m128 zc01 = _mm_unpacklo_ps(lanes->zs, cells); /* z c0 z c1 */
    const __m128 xy23 = _mm_unpackhi_ps(lanes->xs, ys);
    const __m128 zc23 = _mm_unpackhi_ps(lanes->zs, cells);
    float* o = &out->px;
    _mm_storeu_ps(o + 0, _mm_movelh_ps(xy01, zc01)); /* x y0 z c0 */
    _mm_storeu_ps(o + 4, _mm_move_ss(lanes->colour, brights));
    _mm_storeu_ps(o + 8, _mm_movehl_ps(zc01, xy01)); /* x y1 z c1 */
    _mm_storeu_ps(o + 12, _mm_move_ss(lanes->colour, _mm_shuffle_ps(brights, brights, 1)));
    _mm_storeu_ps(o + 16, _mm_movelh_ps(xy23, zc23));
    _mm_storeu_ps(o + 20, _mm_move_ss(lanes->colour, _mm_shuffle_ps(brights, brights, 2)));
    _mm_storeu_ps(o + 24, _mm_movehl_ps(zc23, xy23));
    _mm_storeu_ps(o + 28, _mm_move_ss(lanes->colour, _mm_shuffle_ps(brights, brights, 3)));
}

#endif

#endif /* GLIMMERFALL_GFRECORDS_H */
