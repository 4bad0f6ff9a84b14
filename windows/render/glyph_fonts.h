// glyph_fonts.h - the font the rain's glyphs are drawn with, and which of a custom set's characters
// some font can draw at all.
//
// The glyph font is the first family of a fixed list that DirectWrite accepts (MS Gothic on every
// Windows); a custom set's characters it lacks come from a font fallback (the system's unless one
// is given). A character that neither can draw would rain as an empty box (the font's .notdef
// glyph) or as nothing: the atlas leaves such characters out (GlyphAtlas::Build), and the settings
// dialog says how many there are (CountCustomGlyphs).
//
// Any thread that has DirectWrite; nothing here touches a device.
#pragma once

#include <dwrite_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

#include "glyph_list.h"

// The glyph font's size as a share of the cell it is drawn in.
constexpr float kGlyphFontShare = 0.82f;

// DirectWrite's factory and the glyphs' text format, each glyph centred in the box it is drawn in.
struct GlyphFonts {
    Microsoft::WRL::ComPtr<IDWriteFactory> dwrite;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> format;
    const wchar_t* family = nullptr; // the glyph font's family name
};

// The glyph font at `fontSize` pixels. False when DirectWrite or every family fails, which is
// logged when `logFailure`.
bool CreateGlyphFormat(float fontSize, GlyphFonts& fonts, bool logFailure = true);

// Makes `fonts` draw what the glyph font lacks with `fallback`, or the system's font fallback when
// it is null. False without DirectWrite 2: then the font alone draws (missing characters as boxes).
bool UseFontFallback(const GlyphFonts& fonts, IDWriteFontFallback* fallback);

// Whether `codepoint`, laid out alone with `fonts` in a `box`-pixel square, is drawn with real
// glyphs of some font: at least one glyph, and none of them a font's missing-glyph glyph.
bool FontsDrawCodepoint(const GlyphFonts& fonts, int32_t codepoint, float box);

// Takes out of `glyphs` (a custom set) every character FontsDrawCodepoint refuses, keeping the
// order of the others; returns them, in order, for the log line (FontlessGlyphsLine).
GlyphList DropGlyphsWithoutFont(const GlyphFonts& fonts, float box, GlyphList& glyphs);

// "custom glyphs: 3 have no font: U+16A0 U+16A1 U+16A2"; empty when `fontless` is empty.
std::string FontlessGlyphsLine(const GlyphList& fontless);

// A custom set without the characters no font can draw (drawn at kGlyphFontShare of `cell`, with
// `fallback` as UseFontFallback takes it), those said in one log line; a custom text with nothing
// usable (GlyphListOf: the Matrix set, with its log line) when none is left. Any other list, and every list when
// DirectWrite cannot be used, comes back as it is.
GlyphList DrawableGlyphs(const GlyphList& glyphs, float cell, IDWriteFontFallback* fallback);

// What the rain makes of a custom set as typed (`typed`: UTF-16, up to its zero or
// GF_CUSTOM_GLYPHS_UNITS units): `raining` characters will rain (after the cleaning of
// gf_custom_glyphs and without those no font can draw; 0 means the Matrix set rains instead), and
// `noFont` of the cleaned ones no font can draw. With the system's fonts and font fallback, as the
// saver builds its atlas; writes nothing to the log unless DirectWrite fails. When DirectWrite
// cannot be used every cleaned character counts as raining.
struct CustomGlyphCount {
    int32_t raining = 0;
    int32_t noFont = 0;
};
CustomGlyphCount CountCustomGlyphs(const uint16_t* typed);
