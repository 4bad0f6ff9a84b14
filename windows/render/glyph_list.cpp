// glyph_list.cpp - the glyph list the settings choose, its log line and its UTF-16 units.
#include "glyph_list.h"

#include <cstdio>

#include "core/gfutf16.h"

#include "log/log_format.h"
#include "log/log_lines.h"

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

// Appends "N <one>" for a count of 1, "N <many>" for more (after ", " past the first); nothing for 0.
void AppendCount(std::string& counts, int32_t n, const char* one, const char* many)
{
    if (n <= 0)
        return;
    char part[64];
    snprintf(part, sizeof part, "%s%d %s", counts.empty() ? "" : ", ", static_cast<int>(n), n == 1 ? one : many);
    counts += part;
}

} // namespace

std::string CustomGlyphsLine(int32_t encoding, const GlyphList& glyphs, const GFGlyphCleaning& dropped)
{
    if (encoding != GF_ENCODING_CUSTOM)
        return std::string();
    if (!glyphs.custom)
        return LOG_CUSTOM_GLYPHS_NONE_USABLE;
    std::string counts;
    AppendCount(counts, dropped.whitespace, LOG_CUSTOM_GLYPHS_WHITESPACE, LOG_CUSTOM_GLYPHS_WHITESPACE);
    AppendCount(counts, dropped.controls, LOG_CUSTOM_GLYPHS_CONTROL, LOG_CUSTOM_GLYPHS_CONTROLS);
    AppendCount(counts, dropped.invisible, LOG_CUSTOM_GLYPHS_INVISIBLE, LOG_CUSTOM_GLYPHS_INVISIBLES);
    AppendCount(counts, dropped.loneSurrogates, LOG_CUSTOM_GLYPHS_LONE_SURROGATE, LOG_CUSTOM_GLYPHS_LONE_SURROGATES);
    AppendCount(counts, dropped.repeats, LOG_CUSTOM_GLYPHS_REPEAT, LOG_CUSTOM_GLYPHS_REPEATS);
    AppendCount(counts, dropped.beyondLimit, LOG_CUSTOM_GLYPHS_BEYOND_LIMIT, LOG_CUSTOM_GLYPHS_BEYOND_LIMIT);
    if (counts.empty())
        return std::string();
    return FormatLogText(LOG_CUSTOM_GLYPHS_DROPPED, static_cast<int>(glyphs.count), counts.c_str());
}

int32_t Utf16OfCodepoint(int32_t codepoint, uint16_t (&units)[2])
{
    if (codepoint < 0 || codepoint > 0x10FFFF || gf_is_surrogate(static_cast<uint32_t>(codepoint))) {
        units[0] = 0xFFFD;
        return 1;
    }
    if (codepoint < 0x10000) {
        units[0] = static_cast<uint16_t>(codepoint);
        return 1;
    }
    units[0] = gf_high_surrogate_of(static_cast<uint32_t>(codepoint));
    units[1] = gf_low_surrogate_of(static_cast<uint32_t>(codepoint));
    return 2;
}
