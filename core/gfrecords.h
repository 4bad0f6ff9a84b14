/* gfrecords.h - writing glyph instance records into the output array.
 *
 * The output is usually mapped GPU memory: write-only, uncached, and the most expensive thing the
 * fill touches. Records are therefore written in order, once, as whole 16-byte halves, never field
 * by field. A run of rows of one stream shares its x, z and colour; its rows differ in y, cell and
 * brightness, which come in as arrays. With SSE2 four records are assembled at a time in registers;
 * elsewhere plain C writes the same bytes. */
#ifndef GLIMMERFALL_GFRECORDS_H
#define GLIMMERFALL_GFRECORDS_H

#include <stdint.h>

#include "gfcore.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GF_RECORDS_SSE2 1
#endif

/* The fixed part of a run: position columns and colour. */
typedef struct GFRunStyle {
    float x, z;
    float red, green, blue;
} GFRunStyle;

#if GF_RECORDS_SSE2

static inline void gf_write_record(GFGlyphInstance* out, const GFRunStyle* style, float y, float cell,
                                   float bright)
{
    float* o = &out->px;
    _mm_storeu_ps(o, _mm_setr_ps(style->x, y, style->z, cell));
    _mm_storeu_ps(o + 4, _mm_setr_ps(bright, style->red, style->green, style->blue));
}

/* out[i] = {x, y[i], z, cell[i], bright[i], colour} for i in [0, n). */
static inline void gf_write_run(GFGlyphInstance* out, const GFRunStyle* style, const float* y,
                                const float* cell, const float* bright, int32_t n)
{
    const __m128 xs = _mm_set1_ps(style->x);
    const __m128 zs = _mm_set1_ps(style->z);
    const __m128 colour = _mm_setr_ps(0.0f, style->red, style->green, style->blue);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 ys = _mm_loadu_ps(y + i);
        const __m128 cells = _mm_loadu_ps(cell + i);
        const __m128 brights = _mm_loadu_ps(bright + i);
        const __m128 xy01 = _mm_unpacklo_ps(xs, ys);  /* x y0 x y1 */
        const __m128 zc01 = _mm_unpacklo_ps(zs, cells); /* z c0 z c1 */
        const __m128 xy23 = _mm_unpackhi_ps(xs, ys);
        const __m128 zc23 = _mm_unpackhi_ps(zs, cells);
        float* o = &out[i].px;
        _mm_storeu_ps(o + 0, _mm_movelh_ps(xy01, zc01)); /* x y0 z c0 */
        _mm_storeu_ps(o + 4, _mm_move_ss(colour, brights));
        _mm_storeu_ps(o + 8, _mm_movehl_ps(zc01, xy01)); /* x y1 z c1 */
        _mm_storeu_ps(o + 12, _mm_move_ss(colour, _mm_shuffle_ps(brights, brights, 1)));
        _mm_storeu_ps(o + 16, _mm_movelh_ps(xy23, zc23));
        _mm_storeu_ps(o + 20, _mm_move_ss(colour, _mm_shuffle_ps(brights, brights, 2)));
        _mm_storeu_ps(o + 24, _mm_movehl_ps(zc23, xy23));
        _mm_storeu_ps(o + 28, _mm_move_ss(colour, _mm_shuffle_ps(brights, brights, 3)));
    }
    for (; i < n; ++i)
        gf_write_record(out + i, style, y[i], cell[i], bright[i]);
}

#else

static inline void gf_write_record(GFGlyphInstance* out, const GFRunStyle* style, float y, float cell,
                                   float bright)
{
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
}

static inline void gf_write_run(GFGlyphInstance* out, const GFRunStyle* style, const float* y,
                                const float* cell, const float* bright, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        gf_write_record(out + i, style, y[i], cell[i], bright[i]);
}

#endif

#endif /* GLIMMERFALL_GFRECORDS_H */
