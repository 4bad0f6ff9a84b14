// glyph_list.cpp - the glyph list the settings choose, its log line and its UTF-16 units.
#include "glyph_list.h"

#include <cstdio>

GlyphList GlyphListOf(const Settings& settings, GFGlyphCleaning* dropped)
{
    GlyphList list;
    GFGlyphCleaning cleaning = {};
    if (settings.encoding == GF_ENCODING_CUSTOM) {
        const int32_t kept = gf_custom_glyphs(settings.customGlyphs, list.codepoints, GF_MAX_GLYPHS, &cleaning);
        list.custom = kept > 0;
    }
    // Set 0 exactly when the custom text leaves nothing: the default picture, byte for byte.
    list.count = gf_settings_glyphs(&settings, list.codepoints, GF_MAX_GLYPHS);
    if (list.count > GF_MAX_GLYPHS)
        list.count = GF_MAX_GLYPHS;
    if (dropped)
        *dropped = cleaning;
    return list;
}

bool SameGlyphs(const GlyphList& a, const GlyphList& b)
{
    if (a.custom != b.custom || a.count != b.count)
        return false;
    for (int32_t k = 0; k < a.count; ++k)
        if (a.codepoints[k] != b.codepoints[k])
            return false;
    return true;
}

namespace {

// Appends " N <one>" (", N <many>" after the first part); nothing for a count of 0.
void AppendCount(std::string& line, bool& first, int32_t n, const char* one, const char* many)
{
    if (n <= 0)
        return;
    char part[64];
    snprintf(part, sizeof part, "%s%d %s", first ? " " : ", ", static_cast<int>(n), n == 1 ? one : many);
    line += part;
    first = false;
}

} // namespace

std::string CustomGlyphsLine(int32_t encoding, const GlyphList& glyphs, const GFGlyphCleaning& dropped)
{
    if (encoding != GF_ENCODING_CUSTOM)
        return std::string();
    if (!glyphs.custom)
        return "custom glyphs: none usable, using the Matrix set";
    std::string line;
    bool first = true;
    AppendCount(line, first, dropped.whitespace, "whitespace", "whitespace");
    AppendCount(line, first, dropped.controls, "control character", "control characters");
    AppendCount(line, first, dropped.invisible, "invisible character", "invisible characters");
    AppendCount(line, first, dropped.loneSurrogates, "lone surrogate", "lone surrogates");
    AppendCount(line, first, dropped.repeats, "repeat", "repeats");
    AppendCount(line, first, dropped.beyondLimit, "beyond the first 256", "beyond the first 256");
    if (line.empty())
        return std::string();
    char kept[48];
    snprintf(kept, sizeof kept, "custom glyphs: %d kept, dropped", static_cast<int>(glyphs.count));
    return kept + line;
}

int32_t Utf16OfCodepoint(int32_t codepoint, uint16_t (&units)[2])
{
    if (codepoint < 0 || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
        units[0] = 0xFFFD;
        return 1;
    }
    if (codepoint < 0x10000) {
        units[0] = static_cast<uint16_t>(codepoint);
        return 1;
    }
    const int32_t v = codepoint - 0x10000;
    units[0] = static_cast<uint16_t>(0xD800 + (v >> 10));
    units[1] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
    return 2;
}
