// glyph_ink.h - where in each atlas cell sampling can find coverage, per mip level: the rectangles
// the glyph pass cuts its quads to, so that fragments that could only read zeros are never made.
//
// Made from the atlas's levels as the device holds them (the smaller levels are the driver's, so
// they are measured, not assumed). For cell c and level L the rectangle holds every point of the
// cell where a bilinear fetch of any level 0..L can weigh a texel that is not zero: texel i of a
// level weighs something for texel coordinates in (i - 0.5, i + 1.5). A sample mixes at most two
// neighbouring levels, so a quad sampled at level L or below is safe within rectangle L. Cells
// coordinates run 0..1 across and down the cell (the shader's `local`). Pure: no platform headers.
#pragma once

#include <cstdint>
#include <vector>

#include "shader_slots.h"

// The levels that get a rectangle of their own; a quad sampled beyond them draws its whole cell.
constexpr int32_t kInkLevels = INK_RECT_LEVELS;

// A rectangle in cell coordinates; x0 > x1 for one that holds nothing.
struct InkRect {
    float x0, y0, x1, y1;
};

// One level of the atlas: `width` x `height` coverage bytes, rows packed, top first.
struct CoverageLevel {
    uint32_t width, height;
    std::vector<uint8_t> texels;
};

// The rectangles of a `columns` x `rows` grid of cells, kInkLevels per cell (cell k's level L at
// k * kInkLevels + L), from `levels` (level 0 first; missing levels give whole cells).
std::vector<InkRect> InkRectsOfCells(const std::vector<CoverageLevel>& levels, int32_t columns, int32_t rows);
