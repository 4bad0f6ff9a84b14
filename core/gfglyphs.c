/* gfglyphs.c - the six fixed glyph sets, as ordered lists of code-point ranges, and the choice
 * between them and a custom set (gfcustomglyphs.c).
 *
 * A glyph's position in its set is its index everywhere: the simulation's cells, the instances'
 * `cell` and the atlas cell all use it, so the order here must never change. */
#include "gfcore.h"

typedef struct CodeRange {
    int32_t first, last; /* inclusive */
} CodeRange;

typedef struct GlyphSet {
    const CodeRange* ranges;
    int32_t rangeCount;
} GlyphSet;

static const CodeRange kMatrix[] = {{0xFF66, 0xFF9D}, {0x0030, 0x0039}};
static const CodeRange kBinary[] = {{0x0030, 0x0031}};
static const CodeRange kHexadecimal[] = {{0x0030, 0x0039}, {0x0041, 0x0046}};
static const CodeRange kDecimal[] = {{0x0030, 0x0039}};
static const CodeRange kDna[] = {{0x0041, 0x0041}, {0x0043, 0x0043}, {0x0047, 0x0047}, {0x0054, 0x0054}};
static const CodeRange kKatakana[] = {{0x30A1, 0x30F6}, {0xFF66, 0xFF9D}, {0x0030, 0x0039}};

#define RANGES(list) {list, (int32_t)(sizeof(list) / sizeof(list[0]))}

/* Indexed by Settings.encoding. */
static const GlyphSet kSets[GF_ENCODING_CUSTOM] = {
    RANGES(kMatrix), RANGES(kBinary), RANGES(kHexadecimal),
    RANGES(kDecimal), RANGES(kDna), RANGES(kKatakana),
};

int32_t gf_glyph_codepoints(int32_t encoding, int32_t* out, int32_t capacity)
{
    /* Anything but 1..5, negative values included, selects the first set. */
    const uint32_t index = (uint32_t)encoding < GF_ENCODING_CUSTOM ? (uint32_t)encoding : 0u;
    const GlyphSet* set = &kSets[index];
    int32_t count = 0;
    for (int32_t i = 0; i < set->rangeCount; ++i) {
        for (int32_t code = set->ranges[i].first; code <= set->ranges[i].last; ++code) {
            if (out && count < capacity)
                out[count] = code;
            ++count;
        }
    }
    return count;
}

int32_t gf_settings_glyphs(const Settings* settings, int32_t* out, int32_t capacity)
{
    if (settings->encoding == GF_ENCODING_CUSTOM) {
        const int32_t count = gf_custom_glyphs(settings->customGlyphs, out, capacity, 0);
        if (count > 0)
            return count;
    }
    return gf_glyph_codepoints(settings->encoding, out, capacity);
}
