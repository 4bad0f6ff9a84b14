/* gfinstances.c - the per-frame list of glyphs to draw.
 *
 * One record per visible cell, streams in order, rows from the end of the trail down to the head.
 * The head is bright and pale, the trail green and fading with the square of its distance; with
 * waves on, every row's brightness is scaled by a sine band that runs along the stream. Rows that
 * end up at 0.01 or darker are skipped. The output is usually mapped GPU memory, so records are
 * written in order, exactly once, and never read back.
 *
 * For speed each stream is handled in three passes over its rows: brightness (and the wave
 * arguments) in plain loops the compiler vectorises, the sines as one batch, then the writes.
 * Every value is computed exactly as the one-row-at-a-time formula would. */
#include "gfsim_internal.h"
#include "gfsine.h"

/* Rows handled per batch; a stream with more visible rows takes several. */
#define ROW_BATCH 48

static const float kHeadBright = 1.55f;
static const float kTrailBright = 1.15f;
static const float kCullBelow = 0.01f; /* rows at or below are not drawn */
static const float kHeadColour[3] = {0.78f, 1.0f, 0.82f};
static const float kTrailColour[3] = {0.1f, 1.0f, 0.26f};

static inline void write_record(GFGlyphInstance* out, float x, float y, float z, int32_t cell,
                                float bright, const float* colour)
{
    out->px = x;
    out->py = y;
    out->pz = z;
    out->cell = (float)cell;
    out->bright = bright;
    out->cr = colour[0];
    out->cg = colour[1];
    out->cb = colour[2];
}

int32_t gf_sim_fill_instances(const RainSim* sim, GFGlyphInstance* out, int32_t capacity)
{
    if (sim->streamCount <= 0)
        return 0;
    if (capacity < 0)
        capacity = 0;

    const RainVolume* volume = &sim->volume;
    const int32_t rowCount = sim->rowCount;
    const int waves = sim->settings.waves != 0;
    const float waveShift = sim->time.seconds * GF_WAVE_SPEED;
    int32_t written = 0;

    float bright[ROW_BATCH];
    float waveArg[ROW_BATCH];
    float waveSin[ROW_BATCH];

    for (int32_t s = 0; s < sim->streamCount; ++s) {
        const RainStream* stream = &sim->streams[s];
        const int32_t head = gf_stream_head_row(volume, stream);
        int32_t first, last;
        gf_stream_visible_rows(head, stream->trailLength, rowCount, &first, &last);
        const float rowTop = volume->top - stream->jitter;
        const float trail = (float)stream->trailLength;
        const int32_t* cells = sim->cells + (int64_t)s * rowCount;

        for (int32_t batchFirst = first; batchFirst <= last; batchFirst += ROW_BATCH) {
            const int32_t n = last - batchFirst + 1 < ROW_BATCH ? last - batchFirst + 1 : ROW_BATCH;

            for (int32_t k = 0; k < n; ++k) {
                const int32_t distance = head - (batchFirst + k);
                const float q = 1.0f - (float)distance / trail;
                bright[k] = distance == 0 ? kHeadBright : q * q * kTrailBright;
            }
            if (waves) {
                for (int32_t k = 0; k < n; ++k)
                    waveArg[k] = ((float)(batchFirst + k) * 0.5f + stream->phase) - waveShift;
                gf_sinf_batch(waveArg, waveSin, n);
                for (int32_t k = 0; k < n; ++k)
                    bright[k] = bright[k] * (waveSin[k] * 0.45f + 0.55f);
            }

            for (int32_t k = 0; k < n; ++k) {
                if (written == capacity)
                    return written;
                if (bright[k] > kCullBelow) {
                    const int32_t row = batchFirst + k;
                    write_record(&out[written++], stream->x,
                                 rowTop - (float)row * volume->rowSpacing, stream->z, cells[row],
                                 bright[k], head == row ? kHeadColour : kTrailColour);
                }
            }
        }
    }
    return written;
}
