// glyph_list.h - the glyphs an atlas holds, by cell, as the settings choose them: a fixed set, or
// the user's own characters cleaned by the core (gf_settings_glyphs). Also what is said in the log
// about a custom set, and a code point as the UTF-16 units DirectWrite draws.
#pragma once

#include <cstdint>
#include <string>

#include "core/gfcore.h"

struct GlyphList {
    int32_t count = 0;
    int32_t codepoints[GF_MAX_GLYPHS] = {};
    // The user's characters: each is centred and fitted in its cell, and characters the glyph font
    // lacks come from fallback fonts. A custom set with nothing usable is the Matrix set, not custom.
    bool custom = false;
};

// The glyphs `settings` choose; `dropped` (may be null) gets what cleaning the custom text removed.
GlyphList GlyphListOf(const Settings& settings, GFGlyphCleaning* dropped);

// The same kind and the same code points in the same cells.
bool SameGlyphs(const GlyphList& a, const GlyphList& b);

// The log line about the glyphs of `encoding` when it is the custom one: what cleaning dropped
// ("custom glyphs: 12 kept, dropped 3 whitespace, 1 repeat"), or that nothing was usable. Empty for
// a fixed set or when nothing was dropped.
std::string CustomGlyphsLine(int32_t encoding, const GlyphList& glyphs, const GFGlyphCleaning& dropped);

// `codepoint` as UTF-16: one unit in the BMP, a surrogate pair above it. Returns how many units
// (1 or 2) it wrote; a value that is no code point gives U+FFFD.
int32_t Utf16OfCodepoint(int32_t codepoint, uint16_t (&units)[2]);
