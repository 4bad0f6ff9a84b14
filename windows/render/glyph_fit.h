// glyph_fit.h - where a custom glyph goes in its atlas cell: its ink centred in the cell and, when
// the ink would reach into the margin, scaled down about the cell's centre until it fits. Wide
// characters (CJK, emoji, ligatures) then never spill into a neighbour, whose pixels the mip chain
// and the sampler would otherwise mix in.
#pragma once

#include <cstdint>

// The ink of a glyph drawn at the cell's origin, in pixels (right > left and bottom > top when it
// has any).
struct InkBox {
    float left, top, right, bottom;
};

// Maps a point p of the glyph as drawn at the cell's origin to p * scale + offset in the cell.
struct GlyphFit {
    float scale;
    float offsetX, offsetY;
};

// The margin kept free on each side of a fitted glyph, as a fraction of the cell.
constexpr float kGlyphMarginFraction = 1.0f / 16.0f;

// The fit of `ink` in a square cell of `cellSize` pixels. A glyph without ink, or with a box that
// is not finite, stays where it was drawn (scale 1, no offset).
GlyphFit FitGlyphInCell(const InkBox& ink, float cellSize);
