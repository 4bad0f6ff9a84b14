/* gfstep.c - advancing the rain by one time step.
 *
 * Every stream falls; one that has left the volume (two rows after its last cell) is recycled
 * above the top; every other stream makes exactly one uniform draw, and when that draw lies below
 * the step's change rate, one of its visible cells gets a new glyph. The draw is made whatever the
 * rate, so the generator sequence depends on the number of steps and not only on their lengths. */
#include <float.h>

#include "gfsim_internal.h"

void gf_sim_step(RainSim* sim, float dt)
{
    /* A NaN or infinite step would make the clock NaN for good (and with it every wave sine, so the
     * rain would vanish); a negative one would lift the streams. Both move nothing instead. */
    if (!(dt >= 0.0f && dt <= FLT_MAX))
        dt = 0.0f;
    gf_clock_advance(&sim->time, dt, GF_WAVE_PERIOD);

    const float speed = (float)sim->settings.speed;
    float fall = speed * 32.5f + 1.5f;              /* world units per second at speed factor 1 */
    /* A negative speed far enough below 0 would lift the streams out of reach for good: they stand
     * still instead (NaN too). */
    if (!(fall >= 0.0f))
        fall = 0.0f;
    const float rate = (speed * 5.5f + 1.5f) * dt;  /* chance of a glyph change in this step */

    const int32_t rowCount = sim->volume.rowCount;
    for (int32_t i = 0; i < sim->streamCount; ++i) {
        RainStream* stream = &sim->streams[i];
        stream->y -= (fall * stream->speedFactor) * dt;
        const int32_t head = gf_stream_head_row(&sim->volume, stream);
        if (head - stream->trailLength > rowCount) {
            gf_sim_spawn_stream(sim, i, 0);
            continue;
        }
        if (!(rate > gf_rng_uniform(&sim->rngState)))
            continue;
        int32_t first, last;
        gf_stream_visible_rows(head, stream->trailLength, rowCount, &first, &last);
        if (last < first)
            continue;
        int32_t row = first;
        if (last > first)
            row += gf_rng_below(&sim->rngState, last - first + 1);
        sim->cells[(int64_t)i * rowCount + row] = gf_sim_draw_cell(sim);
    }
}
