/* gfcustomglyphs.c - a custom glyph set from the characters the user typed.
 *
 * One glyph per code point, in the order typed. What would draw nothing or break the rain is
 * dropped: control characters, whitespace, invisible format characters, lone surrogate halves and
 * repeats. The text is never read past GF_CUSTOM_GLYPHS_UNITS units, zero or not. */
#include "gfcore.h"
#include "gfutf16.h"

typedef struct CodeSpan {
    int32_t first, last; /* inclusive */
} CodeSpan;

/* Unicode's White_Space characters (tab and line breaks included). */
static const CodeSpan kWhitespace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

/* Default-ignorable characters: they change how neighbours are shaped or shown, alone they draw
 * nothing (or a blank cell). */
static const CodeSpan kInvisible[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

#define SPAN_COUNT(list) ((int32_t)(sizeof(list) / sizeof(list[0])))

static int in_spans(const CodeSpan* spans, int32_t count, int32_t code)
{
    for (int32_t i = 0; i < count; ++i) {
        if (code >= spans[i].first && code <= spans[i].last)
            return 1;
    }
    return 0;
}

/* The reason `code` is dropped, as a counter of `dropped`, or null when it is a glyph. */
static int32_t* drop_reason(int32_t code, GFGlyphCleaning* dropped)
{
    if (in_spans(kWhitespace, SPAN_COUNT(kWhitespace), code))
        return &dropped->whitespace;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
        return &dropped->controls;
    if (in_spans(kInvisible, SPAN_COUNT(kInvisible), code))
        return &dropped->invisible;
    return 0;
}

int32_t gf_custom_glyphs(const uint16_t* text, int32_t* out, int32_t capacity, GFGlyphCleaning* dropped)
{
    GFGlyphCleaning counts = {0, 0, 0, 0, 0, 0};
    /* Every distinct glyph met, kept or beyond the limit, so that a repeat counts as one whichever
     * it repeats; `out` may be short or null. */
    int32_t seen[GF_CUSTOM_GLYPHS_UNITS];
    int32_t seenCount = 0;
    int32_t keptCount = 0;

    int32_t i = 0;
    while (text && i < GF_CUSTOM_GLYPHS_UNITS && text[i] != 0) {
        const uint32_t unit = text[i++];
        int32_t code = (int32_t)unit;
        if (gf_is_high_surrogate(unit)) {
            const uint32_t next = i < GF_CUSTOM_GLYPHS_UNITS ? text[i] : 0u;
            if (!gf_is_low_surrogate(next)) {
                ++counts.loneSurrogates;
                continue;
            }
            ++i;
            code = (int32_t)gf_code_point_of_pair(unit, next);
        } else if (gf_is_low_surrogate(unit)) {
            ++counts.loneSurrogates;
            continue;
        }

        int32_t* reason = drop_reason(code, &counts);
        if (reason) {
            ++*reason;
            continue;
        }
        int repeated = 0;
        for (int32_t k = 0; k < seenCount && !repeated; ++k)
            repeated = seen[k] == code;
        if (repeated) {
            ++counts.repeats;
            continue;
        }
        seen[seenCount++] = code;
        if (keptCount == GF_MAX_GLYPHS) {
            ++counts.beyondLimit;
            continue;
        }
        if (out && keptCount < capacity)
            out[keptCount] = code;
        ++keptCount;
    }
    if (dropped)
        *dropped = counts;
    return keptCount;
}
