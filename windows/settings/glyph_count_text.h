// glyph_count_text.h - what the dialog says beside the Glyphs box: how many of the typed characters
// will rain, and how many of them no font can draw. Pure.
#pragma once

#include <cstdint>
#include <string>

struct TypedGlyphCount {
    int32_t kept = 0;   // glyphs the cleaning keeps (gf_custom_glyphs)
    int32_t noFont = 0; // of those, how many no font draws: they are dropped as well
};

// "12 glyphs" or "1 glyph"; with some that no font draws, "12 glyphs, 3 have no font" (or "1 has
// no font"). With none left to rain, the Matrix set rains instead, and the text says so.
std::wstring GlyphCountText(const TypedGlyphCount& count);
