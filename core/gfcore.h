/* gfcore.h - the rain simulation core: platform-free, deterministic, C-compatible.
 *
 * A RainSim is an opaque object holding vertical glyph streams that fall through a box of world
 * space: x in [-38 k, 38 k), z in [-42, 10), rows from y = 28 downward, 1.55 s apart, where k is
 * the breadth (gf_breadth) and s the glyph scale (gf_glyph_scale). All of its randomness comes
 * from one 64-bit xorshift generator, so the same seed, settings, glyph count, aspect and sequence
 * of calls always give the same rain, bit for bit, on every build.
 *
 * Layout (k = 1, s = 1 is the rain as it always was, draw for draw):
 *   - breadth k = aspect / (16/9) rounded up to an eighth, for pictures more than 1% wider than
 *     16:9 (so 1366x768 still counts as 16:9), at most GF_MAX_BREADTH (64:9); anything else,
 *     NaN, 0 and negative aspects included, is 1. A wide picture looks into a wider box.
 *   - glyph scale s = 2^(2 g - 1) for the glyph size g clamped to [0, 1] (NaN counts as 0.5):
 *     0.5 at g = 0, exactly 1 at g = 0.5, 2 at g = 1. The renderer's quads scale by s too.
 *   - streams: the density's count (60 .. 900) times k / s^2, so the streams per unit of width
 *     and the share of the screen they cover stay the same; rows per stream round(38 / s), so a
 *     stream spans the same height; trail lengths 9 .. 38 glyphs whatever the size.
 *   - memory bound: at most GF_MAX_STREAM_COUNT (14,400) streams of at most GF_MAX_ROW_COUNT (76)
 *     rows: 0.4 MB of streams and 4.4 MB of cells, and a fill never writes more than
 *     gf_sim_instance_bound records (at most 14,400 x 38 = 547,200, 17.5 MB).
 *
 * Contract:
 *   - gf_sim_create copies the settings, stores glyph counts below 1 as 1, takes seed 0 as the
 *     default seed, spawns every stream and returns null only when memory cannot be obtained.
 *     A new simulation has breadth 1 until gf_sim_set_aspect says otherwise.
 *   - gf_sim_step advances the rain by dt seconds; a NaN, infinite or negative dt counts as 0, and a
 *     speed low enough to make the streams rise holds them still. Densities above 1 give density
 *     1's count. gf_sim_fill_instances writes the visible glyphs
 *     into `out` (at most `capacity` records) and returns how many it wrote. Neither allocates.
 *   - gf_sim_reconfigure takes new settings and a glyph count: a new stream count or glyph size
 *     respawns every stream, a new glyph count redraws every cell, anything else applies from the
 *     next step.
 *   - gf_sim_set_aspect takes the picture's width / height: a new breadth respawns every stream,
 *     the same breadth changes nothing. Arrays only grow when a layout needs more than ever
 *     before; when they cannot grow, the old layout stays and the next call tries again.
 *   - gf_sim_instance_bound is the most records a fill can write for the current layout:
 *     streams x min(rows, 38).
 *   - gf_sim_set_colours sets the colour of every trail and every head record from the next fill;
 *     channels are clamped to [0, 1] (NaN counts as 0) and a null colour is the default one.
 *   - gf_sim_destroy frees everything; null is ignored.
 *   - gf_glyph_codepoints returns the size of fixed glyph set `encoding` (anything but 1..5 is
 *     set 0) and writes its code points into out[0 .. min(count, capacity) - 1]; out may be null.
 *   - gf_custom_glyphs cleans a custom glyph string (UTF-16, read up to its zero or
 *     GF_CUSTOM_GLYPHS_UNITS units, whichever comes first; null reads as empty): one glyph per
 *     code point, a surrogate pair being one; control characters, whitespace, invisible format
 *     characters, lone surrogate halves and repeats are dropped, and only the first GF_MAX_GLYPHS
 *     distinct glyphs are kept. Returns how many were kept (0 .. GF_MAX_GLYPHS) and writes them,
 *     in the order typed, as gf_glyph_codepoints does; counts what it dropped in `dropped`
 *     (may be null).
 *   - gf_settings_glyphs is the glyph set the settings choose: the custom one for
 *     GF_ENCODING_CUSTOM unless nothing of it is left, then set 0 exactly; otherwise the fixed set.
 * Nothing here calls the platform or reports errors other than create's null; out-of-range inputs
 * are absorbed by clamping. */
#ifndef GLIMMERFALL_GFCORE_H
#define GLIMMERFALL_GFCORE_H

#include <stdint.h>

#include "settings.h"

/* The brightness waves move at GF_WAVE_SPEED radians per second; the simulation's clock folds by
 * their period, as the fill computes it (with the float constant), so the pattern never jumps. */
#define GF_WAVE_SPEED 2.4f
#define GF_WAVE_PERIOD (6.283185307179586 / (double)GF_WAVE_SPEED)

/* The rain's colours until gf_sim_set_colours says otherwise: the green of the trails and the pale
 * green of the heads (red, green, blue). */
#define GF_DEFAULT_TRAIL_COLOUR {0.1f, 1.0f, 0.26f}
#define GF_DEFAULT_HEAD_COLOUR {0.78f, 1.0f, 0.82f}

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RainSim RainSim;

/* One glyph to draw: eight 32-bit floats, 32 bytes. The shader reads the same record as
 * GlyphInstance from a structured buffer of stride 32. */
typedef struct GFGlyphInstance {
    float px, py, pz; /* world position of the glyph's centre */
    float cell;       /* glyph index = atlas cell, an integral value */
    float bright;     /* brightness multiplier, above 0.01 */
    float cr, cg, cb; /* colour: the trail's or the head's (gf_sim_set_colours) */
} GFGlyphInstance;

/* The largest glyph set: a custom one keeps at most this many glyphs. */
#define GF_MAX_GLYPHS 256

/* What cleaning a custom glyph string dropped, by reason (code points, a surrogate pair is one). */
typedef struct GFGlyphCleaning {
    int32_t controls;       /* control characters other than whitespace */
    int32_t whitespace;     /* spaces, tabs, line and paragraph breaks of every kind */
    int32_t invisible;      /* format characters that draw nothing: zero widths, joiners, direction
                               marks, variation selectors, the byte-order mark, soft hyphen, tags */
    int32_t loneSurrogates; /* halves of a surrogate pair without their partner */
    int32_t repeats;        /* characters already in the set */
    int32_t beyondLimit;    /* distinct characters after the first GF_MAX_GLYPHS */
} GFGlyphCleaning;

/* The widest box: 64:9, three 1080p monitors and more side by side stay filled up to here. */
#define GF_MAX_BREADTH 4.0f

float    gf_breadth(double aspect);
float    gf_glyph_scale(double glyphSize);

RainSim* gf_sim_create(const Settings* settings, int32_t glyphCount, uint64_t seed);
void     gf_sim_step(RainSim* sim, float dt);
void     gf_sim_reconfigure(RainSim* sim, const Settings* settings, int32_t glyphCount);
void     gf_sim_set_aspect(RainSim* sim, double aspect);
void     gf_sim_set_colours(RainSim* sim, const float trail[3], const float head[3]);
int32_t  gf_sim_fill_instances(const RainSim* sim, GFGlyphInstance* out, int32_t capacity);
int32_t  gf_sim_instance_bound(const RainSim* sim);
void     gf_sim_destroy(RainSim* sim);
int32_t  gf_glyph_codepoints(int32_t encoding, int32_t* out, int32_t capacity);
int32_t  gf_custom_glyphs(const uint16_t* text, int32_t* out, int32_t capacity, GFGlyphCleaning* dropped);
int32_t  gf_settings_glyphs(const Settings* settings, int32_t* out, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* GLIMMERFALL_GFCORE_H */
