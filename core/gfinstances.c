/* gfinstances.c - the per-frame list of glyphs to draw.
 *
 * One record per visible cell, streams in order, rows from the end of the trail down to the head.
 * The head is bright and takes the head colour, the trail the trail colour (gf_sim_set_colours),
 * fading with the square of its distance; with waves on, every row's brightness is scaled by a sine
 * band that runs along the stream. Rows that end up at 0.01 or darker are skipped.
 *
 * The formula, row by row, is write_span_row_by_row below. The fast path computes exactly the same
 * values, bit for bit, but not one row at a time:
 *   - streams are taken in blocks; the wave sines of a whole block are one batch (gfsine.h);
 *   - rows are computed four at a time in SSE2 registers and written as four records at once;
 *   - without waves the trail fades monotonically away from the head, so the skipped rows are the
 *     far end of the trail, as many as its length dictates (kFadedRows); the wave factor never
 *     exceeds 1, so those rows are skipped with waves too, and they are not computed at all.
 * A stream that would run past the capacity is written row by row up to the limit, which equals
 * stopping at the first row that finds the output full. Without SSE2 every stream goes row by row. */
#include <limits.h>

#include "gfrecords.h"
#include "gfsim_internal.h"
#include "gfsine.h"

static const float kHeadBright = 1.55f;
static const float kTrailBright = 1.15f;
static const float kCullAtOrBelow = 0.01f;

/* For trail lengths 9 to 38 (all a spawn makes), how many rows at the far end of the trail
 * (1 - d / length)^2 * 1.15 leaves at or below the cull brightness. The tests check it against the
 * formula for every length. Other lengths are counted row by row. */
#define FADED_FIRST_LENGTH 9
#define FADED_LAST_LENGTH 38
static const int8_t kFadedRows[FADED_LAST_LENGTH - FADED_FIRST_LENGTH + 1] = {
    0, 0,                            /* 9, 10 */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, /* 11 .. 21 */
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, /* 22 .. 32 */
    3, 3, 3, 3, 3, 3,                /* 33 .. 38 */
};

static inline float trail_bright(int32_t distance, float trailLength)
{
    const float q = 1.0f - (float)distance / trailLength;
    return q * q * kTrailBright;
}

/* Rows farther than this from the head are too faint to draw. */
static int32_t farthest_drawn_distance(int32_t trailLength)
{
    if (trailLength >= FADED_FIRST_LENGTH && trailLength <= FADED_LAST_LENGTH)
        return trailLength - 1 - kFadedRows[trailLength - FADED_FIRST_LENGTH];
    int32_t distance = trailLength - 1;
    while (distance > 0 && !(trail_bright(distance, (float)trailLength) > kCullAtOrBelow))
        --distance;
    return distance;
}

/* The drawable rows of one stream: firstRow .. firstRow + count - 1, the head last if it is one. */
typedef struct Span {
    int32_t firstRow, count;
    int32_t head;       /* head row; a row of the span only when hasHead */
    int32_t hasHead;
    float trailLength;
    float rowTop;       /* height of row 0 */
    float rowSpacing;
    const int32_t* cells;
    const float* sines; /* wave sines of the span's rows, or null without waves */
    GFRunStyle trail, headStyle;
} Span;

/* Streams per block, and the wave arguments a block can hold: every stream shows at most
 * GF_MAX_ROW_COUNT rows, and arguments are written in groups of four that may run three past. */
#define BLOCK_STREAMS 16
#define BLOCK_ROWS (BLOCK_STREAMS * GF_MAX_ROW_COUNT + 3)

typedef struct Block {
    int32_t spanCount;
    Span spans[BLOCK_STREAMS];
    float waveArg[BLOCK_ROWS];
    float waveSin[BLOCK_ROWS];
} Block;

/* Describes stream s as the block's next span; returns how many rows it has (0: none to draw). */
static int32_t add_span(Block* block, const RainSim* sim, int32_t s)
{
    const RainStream* stream = &sim->streams[s];
    const int32_t head = gf_stream_head_row(&sim->volume, stream);
    int32_t first, last;
    gf_stream_visible_rows(head, stream->trailLength, sim->volume.rowCount, &first, &last);
    const int32_t faintest = head - farthest_drawn_distance(stream->trailLength);
    if (first < faintest)
        first = faintest;
    if (last < first)
        return 0;

    Span* span = &block->spans[block->spanCount++];
    span->firstRow = first;
    span->count = last - first + 1;
    span->head = head;
    span->hasHead = head == last;
    span->trailLength = (float)stream->trailLength;
    span->rowTop = sim->volume.top - stream->jitter;
    span->rowSpacing = sim->volume.rowSpacing;
    span->cells = sim->cells + (int64_t)s * sim->volume.rowCount;
    span->sines = NULL;
    span->trail = (GFRunStyle){stream->x, stream->z, sim->trailColour[0], sim->trailColour[1],
                               sim->trailColour[2]};
    span->headStyle = (GFRunStyle){stream->x, stream->z, sim->headColour[0], sim->headColour[1],
                                   sim->headColour[2]};
    return span->count;
}

/* Wave arguments (r * 0.5 + phase) - shift of the span's rows, from arg[0] on, in groups of four. */
static void span_wave_args(float* arg, const Span* span, float phase, float shift)
{
    const int32_t n = (span->count + 3) & ~3;
    for (int32_t k = 0; k < n; ++k)
        arg[k] = ((float)(span->firstRow + k) * 0.5f + phase) - shift;
}

/* The formula, one row at a time; stops once `room` records are written. Returns how many. */
static int32_t write_span_row_by_row(GFGlyphInstance* out, int32_t room, const Span* span)
{
    int32_t written = 0;
    for (int32_t k = 0; k < span->count && written < room; ++k) {
        const int32_t row = span->firstRow + k;
        float bright = row == span->head ? kHeadBright : trail_bright(span->head - row, span->trailLength);
        if (span->sines)
            bright = bright * (span->sines[k] * 0.45f + 0.55f);
        if (bright > kCullAtOrBelow)
            gf_write_record(out + written++, row == span->head ? &span->headStyle : &span->trail,
                            span->rowTop - (float)row * span->rowSpacing, (float)span->cells[row], bright);
    }
    return written;
}

#if GF_RECORDS_SSE2

/* The whole span, four rows at a time: the trail in groups of four, then the head. */
static int32_t write_span_fast(GFGlyphInstance* out, const Span* span)
{
    const int32_t trailCount = span->count - span->hasHead;
    const __m128i headRow = _mm_set1_epi32(span->head);
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    const __m128 trailLength = _mm_set1_ps(span->trailLength);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 trailBright = _mm_set1_ps(kTrailBright);
    const __m128 rowTop = _mm_set1_ps(span->rowTop);
    const __m128 rowSpacing = _mm_set1_ps(span->rowSpacing);
    const __m128 cull = _mm_set1_ps(kCullAtOrBelow);
    const __m128 waveScale = _mm_set1_ps(0.45f);
    const __m128 waveBase = _mm_set1_ps(0.55f);
    const GFRunLanes lanes = gf_run_lanes(&span->trail);
    int32_t written = 0;

    for (int32_t g = 0; g < trailCount; g += 4) {
        const int32_t firstRow = span->firstRow + g;
        const __m128i rows = _mm_add_epi32(_mm_set1_epi32(firstRow), laneOffsets);
        const __m128 distance = _mm_cvtepi32_ps(_mm_sub_epi32(headRow, rows));
        const __m128 q = _mm_sub_ps(one, _mm_div_ps(distance, trailLength));
        __m128 bright = _mm_mul_ps(_mm_mul_ps(q, q), trailBright);
        if (span->sines) {
            const __m128 sines = _mm_loadu_ps(span->sines + g);
            bright = _mm_mul_ps(bright, _mm_add_ps(_mm_mul_ps(sines, waveScale), waveBase));
        }
        const __m128 ys = _mm_sub_ps(rowTop, _mm_mul_ps(_mm_cvtepi32_ps(rows), rowSpacing));
        const __m128 cells = _mm_cvtepi32_ps(_mm_loadu_si128((const __m128i*)(span->cells + firstRow)));
        const int inGroup = trailCount - g < 4 ? trailCount - g : 4;
        const int kept = _mm_movemask_ps(_mm_cmpgt_ps(bright, cull)) & ((1 << inGroup) - 1);
        if (kept == 15) {
            gf_write_four_records(out + written, &lanes, ys, cells, bright);
            written += 4;
            continue;
        }
        float y4[4], cell4[4], bright4[4];
        _mm_storeu_ps(y4, ys);
        _mm_storeu_ps(cell4, cells);
        _mm_storeu_ps(bright4, bright);
        for (int j = 0; j < 4; ++j) {
            if (kept & (1 << j))
                gf_write_record(out + written++, &span->trail, y4[j], cell4[j], bright4[j]);
        }
    }
    if (span->hasHead) {
        float bright = kHeadBright;
        if (span->sines)
            bright = bright * (span->sines[trailCount] * 0.45f + 0.55f);
        if (bright > kCullAtOrBelow)
            gf_write_record(out + written++, &span->headStyle,
                            span->rowTop - (float)span->head * span->rowSpacing, (float)span->cells[span->head],
                            bright);
    }
    return written;
}

#else

static int32_t write_span_fast(GFGlyphInstance* out, const Span* span)
{
    return write_span_row_by_row(out, INT32_MAX, span);
}

#endif

int32_t gf_sim_fill_instances(const RainSim* sim, GFGlyphInstance* out, int32_t capacity)
{
    if (sim->streamCount <= 0)
        return 0;
    if (capacity < 0)
        capacity = 0;

    const int waves = sim->settings.waves != 0;
    const float waveShift = sim->time.seconds * GF_WAVE_SPEED;
    int32_t written = 0;
    Block block;

    for (int32_t blockStart = 0; blockStart < sim->streamCount; blockStart += BLOCK_STREAMS) {
        const int32_t blockEnd = sim->streamCount - blockStart < BLOCK_STREAMS ? sim->streamCount
                                                                                : blockStart + BLOCK_STREAMS;
        block.spanCount = 0;
        int32_t rows = 0;
        for (int32_t s = blockStart; s < blockEnd; ++s) {
            const int32_t added = add_span(&block, sim, s);
            if (added > 0 && waves) {
                Span* span = &block.spans[block.spanCount - 1];
                span_wave_args(block.waveArg + rows, span, sim->streams[s].phase, waveShift);
                span->sines = block.waveSin + rows;
            }
            rows += added;
        }
        if (waves)
            gf_sinf_batch(block.waveArg, block.waveSin, rows);

        for (int32_t i = 0; i < block.spanCount; ++i) {
            const Span* span = &block.spans[i];
            const int32_t room = capacity - written;
            if (span->count > room) {
                written += write_span_row_by_row(out + written, room, span);
                if (written == capacity)
                    return written;
            } else {
                written += write_span_fast(out + written, span);
            }
        }
    }
    return written;
}
