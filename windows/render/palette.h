// palette.h - the colour palettes of the rain (Settings::palette, Settings::customColor).
//
// The core colours every glyph with one of two fixed colours, the green of the trails or the pale
// green of the heads, and scales it by the glyph's brightness. A palette is one linear map of
// colours that sends those two onto the palette's trail and head colours, so brightness, fog,
// waves and the order of glyphs stay as the core made them. The glyph vertex shader applies the
// map from its own constant block; Green switches it off, which leaves every pixel as it was.
//
// Each trail colour has its largest channel at 1, as the core's green has, so the bloom's bright
// pass (which keys on the largest channel) picks up the same glyphs in every palette. A head is its
// trail colour moved most of the way to white, by the same share as the core's green head.
#pragma once

#include <cstdint>

#include "uniforms.h"

// The core's two glyph colours (GFGlyphInstance cr, cg, cb), which the map is built on.
constexpr float kCoreTrailColour[3] = {0.1f, 1.0f, 0.26f};
constexpr float kCoreHeadColour[3] = {0.78f, 1.0f, 0.82f};

// How far a head lies from its trail colour toward white (the core's green pair gives 0.756).
constexpr float kHeadWhiteness = 0.756f;

// The trail colour of a palette, largest channel 1. Unknown palettes count as Green. Custom takes
// the hue of customColor (0x00RRGGBB); black, which has no hue, gives white.
void PaletteTrailColour(int32_t palette, int32_t customColor, float rgb[3]);

// The constant block of the glyph vertex shader for a palette: off (enabled 0) for Green,
// otherwise the rows of the map from the core's colours to the palette's.
PaletteParams MakePaletteParams(int32_t palette, int32_t customColor);

// The map applied on the CPU, as the shader applies it: for tests and pictures.
void ApplyPalette(const PaletteParams& params, const float in[3], float out[3]);
