/* gflayout.c - the rain's layout: the breadth a picture's aspect asks for, the glyph scale of the
 * glyph size, and from them the box, the stream count and the rows per stream (gfcore.h).
 *
 * Everything here is plain IEEE arithmetic with no library function whose rounding differs between
 * C libraries (floor and ceil are exact everywhere), so every build lays the rain out alike. */
#include <math.h>

#include "gfsim_internal.h"

float gf_breadth(double aspect)
{
    const double wide = aspect * (9.0 / 16.0);
    /* Up to 1% wider than 16:9 (1366x768, 1600x900 rounded) is 16:9: today's rain. NaN too. */
    if (!(wide > 1.01))
        return 1.0f;
    if (!(wide < (double)GF_MAX_BREADTH))
        return GF_MAX_BREADTH;
    /* Eighths, rounded up: the box is never narrower than the picture, and dragging a window's
     * edge respawns the rain only every eighth. The tolerance keeps 32:9 at exactly 2. */
    return (float)(ceil(wide * 8.0 - 1e-6) / 8.0);
}

float gf_glyph_scale(double glyphSize)
{
    double g = glyphSize;
    if (!(g == g))
        g = 0.5;
    g = g < 0.0 ? 0.0 : g > 1.0 ? 1.0 : g;
    /* 2^x for x = 2g - 1 in [-1, 1]: 2^floor(x) times e^(f ln 2) summed as its series, which
     * is exactly 1 at f = 0 and within 1e-16 of the truth below f = 1. */
    const double x = 2.0 * g - 1.0;
    const double whole = floor(x);
    const double y = (x - whole) * 0.6931471805599453;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 18; ++k) {
        term = term * y / (double)k;
        sum += term;
    }
    return (float)(whole < 0.0 ? sum * 0.5 : whole > 0.0 ? sum * 2.0 : sum);
}

int32_t gf_sim_stream_count(double density, float breadth, float scale)
{
    float count = (float)density * 840.0f + 60.0f + 0.5f;
    /* Keep the conversion defined for densities far outside [0, 1]. */
    if (!(count > -2147483520.0f)) /* also NaN */
        count = 0.0f;
    /* Above density 1 the count stays at density 1's: a huge density must not ask for gigabytes. */
    if (count > (float)GF_DENSITY_MAX_STREAM_COUNT)
        count = (float)GF_DENSITY_MAX_STREAM_COUNT;
    const int32_t base = (int32_t)count;
    if (base <= 0)
        return base;
    /* At breadth 1 and scale 1 this is base + 0.5 truncated: the density's count exactly. */
    return (int32_t)(((float)base * breadth) / (scale * scale) + 0.5f);
}

int32_t gf_sim_row_count(float scale)
{
    return (int32_t)((float)GF_DEFAULT_ROW_COUNT / scale + 0.5f);
}

RainVolume gf_sim_volume(float breadth, const Settings* settings)
{
    const float scale = gf_glyph_scale(settings->glyphSize);
    RainVolume volume;
    volume.halfWidth = 38.0f * breadth;
    volume.top = 28.0f;
    volume.rowSpacing = 1.55f * scale;
    volume.zNear = 10.0f;
    volume.zFar = -42.0f;
    volume.rowCount = gf_sim_row_count(scale);
    /* The camera's rest pose looks from z = 48 with a 46-degree field, its width that of a 16:9
     * picture of this breadth (the renderer's camera and projection): the view's half-width at
     * distance d is tan(23 degrees) * 16/9 * breadth * d, against the box's 38 * breadth. The
     * default size and below keep today's layout byte for byte. */
    volume.spreadEyeZ = 48.0f;
    volume.spreadPerDepth = scale > 1.0f ? 0.42447481f * (16.0f / 9.0f) / 38.0f : 0.0f;
    return volume;
}

int32_t gf_sim_instance_bound(const RainSim* sim)
{
    const int32_t rows = sim->volume.rowCount < GF_TRAIL_LONGEST ? sim->volume.rowCount : GF_TRAIL_LONGEST;
    return sim->streamCount * rows;
}
