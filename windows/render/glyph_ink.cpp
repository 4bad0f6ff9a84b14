// glyph_ink.cpp - InkRectsOfCells: each level's footprints of its non-zero texels, cut into cells,
// then united over the levels below.
#include "glyph_ink.h"

#include <algorithm>
#include <cmath>

namespace {

// Widens each rectangle a little past the footprints, so that rounding in the interpolated texture
// coordinates of a fragment at the rectangle's edge cannot reach a weight the rectangle left out.
constexpr float kInkMargin = 1.0f / 512.0f;

constexpr InkRect kNoInk = {1.0f, 1.0f, 0.0f, 0.0f};
constexpr InkRect kWholeCell = {0.0f, 0.0f, 1.0f, 1.0f};

void Unite(InkRect& into, const InkRect& r)
{
    into.x0 = std::min(into.x0, r.x0);
    into.y0 = std::min(into.y0, r.y0);
    into.x1 = std::max(into.x1, r.x1);
    into.y1 = std::max(into.y1, r.y1);
}

// Texel i's footprint along one axis of `texels` texels, in cells of `cells` across that axis.
void Footprint(uint32_t i, uint32_t texels, int32_t cells, double& from, double& to)
{
    from = (double(i) - 0.5) * cells / texels;
    to = (double(i) + 1.5) * cells / texels;
}

// The footprint of every non-zero texel of `level`, cut into the cells it overlaps: one rectangle
// per cell in `out` (kNoInk where nothing reaches).
void InkOfLevel(const CoverageLevel& level, int32_t columns, int32_t rows, std::vector<InkRect>& out)
{
    out.assign(size_t(columns) * rows, kNoInk);
    for (uint32_t y = 0; y < level.height; ++y) {
        double top, bottom;
        Footprint(y, level.height, rows, top, bottom);
        const int32_t firstRow = std::max(0, int32_t(std::floor(top)));
        const int32_t lastRow = std::min(rows - 1, int32_t(std::ceil(bottom)) - 1);
        for (uint32_t x = 0; x < level.width; ++x) {
            if (level.texels[size_t(y) * level.width + x] == 0)
                continue;
            double left, right;
            Footprint(x, level.width, columns, left, right);
            const int32_t firstColumn = std::max(0, int32_t(std::floor(left)));
            const int32_t lastColumn = std::min(columns - 1, int32_t(std::ceil(right)) - 1);
            for (int32_t row = firstRow; row <= lastRow; ++row)
                for (int32_t column = firstColumn; column <= lastColumn; ++column) {
                    const InkRect r = {float(std::max(0.0, left - column)), float(std::max(0.0, top - row)),
                                       float(std::min(1.0, right - column)), float(std::min(1.0, bottom - row))};
                    Unite(out[size_t(row) * columns + column], r);
                }
        }
    }
}

} // namespace

std::vector<InkRect> InkRectsOfCells(const std::vector<CoverageLevel>& levels, int32_t columns, int32_t rows)
{
    const size_t cells = size_t(std::max(columns, 0)) * std::max(rows, 0);
    std::vector<InkRect> rects(cells * kInkLevels, kWholeCell);
    std::vector<InkRect> united(cells, kNoInk);
    std::vector<InkRect> level;
    for (int32_t l = 0; l < kInkLevels && l < int32_t(levels.size()); ++l) {
        InkOfLevel(levels[size_t(l)], columns, rows, level);
        for (size_t c = 0; c < cells; ++c) {
            Unite(united[c], level[c]);
            InkRect r = united[c];
            if (r.x0 <= r.x1) {
                r = {std::max(0.0f, r.x0 - kInkMargin), std::max(0.0f, r.y0 - kInkMargin),
                     std::min(1.0f, r.x1 + kInkMargin), std::min(1.0f, r.y1 + kInkMargin)};
            }
            rects[c * kInkLevels + size_t(l)] = r;
        }
    }
    return rects;
}
