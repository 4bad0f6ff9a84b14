/* gfinstances.c - the per-frame list of glyphs to draw.
 *
 * One record per visible cell, streams in order, rows from the end of the trail down to the head.
 * The head is bright and pale, the trail green and fading with the square of its distance; with
 * waves on, every row's brightness is scaled by a sine band that runs along the stream. Rows that
 * end up at 0.01 or darker are skipped.
 *
 * For speed each stream's rows go through passes instead of one row at a time: the brightness,
 * heights and cells in loops the compiler vectorises, the wave sines as one batch, then the records
 * as runs of consecutive surviving rows (gfrecords.h). Every value is computed exactly as the
 * row-at-a-time formula would, so the records are the same bits. Two facts save work:
 *   - without waves the trail brightens monotonically toward the head, so the skipped rows are a
 *     leading block of the trail;
 *   - the wave factor never exceeds 1, so rows in that block are skipped with waves too, and need
 *     no sine.
 * When the capacity would run out within a stream, that stream is written record by record up to
 * the limit; the result equals stopping at the first row that finds the output full. */
#include "gfrecords.h"
#include "gfsim_internal.h"
#include "gfsine.h"

/* Rows handled per batch; a stream with more visible rows takes several. */
#define ROW_BATCH 64

static const float kHeadBright = 1.55f;
static const float kTrailBright = 1.15f;
static const float kCullAtOrBelow = 0.01f;

/* One batch of consecutive rows of a stream; index k is row firstRow + k. */
typedef struct RowBatch {
    int32_t firstRow, count;
    float y[ROW_BATCH];
    float cell[ROW_BATCH];
    float bright[ROW_BATCH];
    float waveArg[ROW_BATCH];
    float waveSin[ROW_BATCH];
} RowBatch;

/* Heights, cells and brightness without waves; the head row, if present, is the last one. */
static void compute_rows(RowBatch* rows, const RainStream* stream, const int32_t* cells,
                         float rowTop, float rowSpacing, int32_t head)
{
    const float trail = (float)stream->trailLength;
    const int32_t firstRow = rows->firstRow;
    for (int32_t k = 0; k < rows->count; ++k) {
        const int32_t row = firstRow + k;
        const float q = 1.0f - (float)(head - row) / trail;
        rows->bright[k] = q * q * kTrailBright;
        rows->y[k] = rowTop - (float)row * rowSpacing;
        rows->cell[k] = (float)cells[row];
    }
    if (head - firstRow < rows->count)
        rows->bright[head - firstRow] = kHeadBright;
}

/* Scales rows [from, count) by the wave factor sin((r * 0.5 + phase) - shift) * 0.45 + 0.55. */
static void apply_waves(RowBatch* rows, int32_t from, float phase, float shift)
{
    const int32_t n = rows->count - from;
    float* arg = rows->waveArg + from;
    float* sine = rows->waveSin + from;
    float* bright = rows->bright + from;
    const int32_t firstRow = rows->firstRow + from;
    for (int32_t k = 0; k < n; ++k)
        arg[k] = ((float)(firstRow + k) * 0.5f + phase) - shift;
    gf_sinf_batch(arg, sine, n);
    for (int32_t k = 0; k < n; ++k)
        bright[k] = bright[k] * (sine[k] * 0.45f + 0.55f);
}

/* Writes rows [from, count) that survive the cull; returns how many. */
static int32_t write_rows(GFGlyphInstance* out, const RowBatch* rows, int32_t from, int32_t headIndex,
                          const GFRunStyle* trail, const GFRunStyle* head)
{
    int32_t written = 0;
    const int32_t trailEnd = headIndex < rows->count ? headIndex : rows->count;
    for (int32_t k = from; k < trailEnd;) {
        if (!(rows->bright[k] > kCullAtOrBelow)) {
            ++k;
            continue;
        }
        int32_t end = k + 1;
        while (end < trailEnd && rows->bright[end] > kCullAtOrBelow)
            ++end;
        gf_write_run(out + written, trail, rows->y + k, rows->cell + k, rows->bright + k, end - k);
        written += end - k;
        k = end;
    }
    if (headIndex < rows->count && rows->bright[headIndex] > kCullAtOrBelow) {
        gf_write_record(out + written, head, rows->y[headIndex], rows->cell[headIndex],
                        rows->bright[headIndex]);
        ++written;
    }
    return written;
}

/* The same rows one at a time, stopping once `room` records are written; returns how many. */
static int32_t write_rows_until_full(GFGlyphInstance* out, int32_t room, const RowBatch* rows,
                                     int32_t from, int32_t headIndex, const GFRunStyle* trail,
                                     const GFRunStyle* head)
{
    int32_t written = 0;
    for (int32_t k = from; k < rows->count && written < room; ++k) {
        if (rows->bright[k] > kCullAtOrBelow) {
            gf_write_record(out + written, k == headIndex ? head : trail, rows->y[k], rows->cell[k],
                            rows->bright[k]);
            ++written;
        }
    }
    return written;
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
    RowBatch rows;

    for (int32_t s = 0; s < sim->streamCount; ++s) {
        const RainStream* stream = &sim->streams[s];
        const int32_t head = gf_stream_head_row(volume, stream);
        int32_t first, last;
        gf_stream_visible_rows(head, stream->trailLength, rowCount, &first, &last);
        const GFRunStyle trailStyle = {stream->x, stream->z, 0.1f, 1.0f, 0.26f};
        const GFRunStyle headStyle = {stream->x, stream->z, 0.78f, 1.0f, 0.82f};

        for (rows.firstRow = first; rows.firstRow <= last; rows.firstRow += ROW_BATCH) {
            rows.count = last - rows.firstRow + 1 < ROW_BATCH ? last - rows.firstRow + 1 : ROW_BATCH;
            compute_rows(&rows, stream, sim->cells + (int64_t)s * rowCount,
                         volume->top - stream->jitter, volume->rowSpacing, head);
            const int32_t headIndex = head - rows.firstRow; /* >= count when the head is elsewhere */

            int32_t from = 0; /* rows before `from` are culled, waves or not */
            while (from < rows.count && !(rows.bright[from] > kCullAtOrBelow))
                ++from;
            if (waves && from < rows.count)
                apply_waves(&rows, from, stream->phase, waveShift);

            const int32_t room = capacity - written;
            if (rows.count - from > room) {
                written += write_rows_until_full(out + written, room, &rows, from, headIndex,
                                                 &trailStyle, &headStyle);
                if (written == capacity)
                    return written;
            } else {
                written += write_rows(out + written, &rows, from, headIndex, &trailStyle, &headStyle);
            }
        }
    }
    return written;
}
