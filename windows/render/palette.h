// palette.h - the colour palettes of the rain (Settings::palette, Settings::customColor): the
// trail and head colours the core writes into every glyph record (gf_sim_set_colours).
//
// Each trail colour has its largest channel at 1, as the default green has, so the bloom's bright
// pass (which keys on the largest channel) picks up the same glyphs in every palette. A head is its
// trail colour moved most of the way to white, by the same share as the default green pair; Green
// is the core's default pair itself, so the default rain is exactly what it always was.
#pragma once

#include <cstdint>

// How far a head lies from its trail colour toward white (the default green pair gives 0.756).
constexpr float kHeadWhiteness = 0.756f;

// The trail colour of a palette, largest channel 1. Unknown palettes count as Green. Custom takes
// the hue of customColor (0x00RRGGBB); black, which has no hue, gives white.
void PaletteTrailColour(int32_t palette, int32_t customColor, float rgb[3]);

// The head colour of a palette: Green's is the core's default head, every other palette's is its
// trail colour moved kHeadWhiteness of the way to white.
void PaletteHeadColour(int32_t palette, int32_t customColor, float rgb[3]);
