// glyph_count_text.h - what the dialog says beside the Glyphs box: how many of the typed characters
// will rain, and how many of them no font can draw. Pure.
#pragma once

#include <cstdint>
#include <string>

struct TypedGlyphCount {
    int32_t kept = 0;   // glyphs the cleaning keeps (gf_custom_glyphs)
    int32_t noFont = 0; // of those, how many no font draws: they are dropped as well
};

// How many of `count` code points (a custom set as the core's cleaning leaves it) no font can
// draw, so that they would not rain. The renderer knows (its glyph font and the system's fallback);
// the dialog asks through its seams (the renderer's CountCustomGlyphs). CountNoneWithoutFont, which
// says none, is the counter where no font is known.
using NoFontCounter = int32_t (*)(const int32_t* codePoints, int32_t count);
int32_t CountNoneWithoutFont(const int32_t* codePoints, int32_t count);

// "12 glyphs" or "1 glyph"; with some that no font draws, "12 glyphs, 3 have no font" (or "1 has
// no font"). With none left to rain, the Matrix set rains instead, and the text says so.
std::wstring GlyphCountText(const TypedGlyphCount& count);
