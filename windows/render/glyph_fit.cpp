// glyph_fit.cpp - FitGlyphInCell: centre the ink, then shrink it about the centre if it is too big.
#include "glyph_fit.h"

#include <cmath>

GlyphFit FitGlyphInCell(const InkBox& ink, float cellSize)
{
    const GlyphFit unchanged = {1.0f, 0.0f, 0.0f};
    const float width = ink.right - ink.left;
    const float height = ink.bottom - ink.top;
    // NaN fails both comparisons, so a box with a NaN edge is refused here too.
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0.0f && height > 0.0f) ||
        !(std::isfinite(cellSize) && cellSize > 0.0f))
        return unchanged;

    const float room = cellSize * (1.0f - 2.0f * kGlyphMarginFraction);
    float scale = 1.0f;
    if (width > room)
        scale = room / width;
    if (height * scale > room)
        scale = room / height;

    const float centre = cellSize * 0.5f;
    const float inkCentreX = (ink.left + ink.right) * 0.5f;
    const float inkCentreY = (ink.top + ink.bottom) * 0.5f;
    return {scale, centre - inkCentreX * scale, centre - inkCentreY * scale};
}
