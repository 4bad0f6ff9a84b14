// Tests for InkRectsOfCells: each level's non-zero texels reach their cells (and a neighbour)
// by their bilinear footprints, rectangles grow over the levels, and what has no level is whole.
#include <gtest/gtest.h>

#include "render/glyph_ink.h"

namespace {

// A level of `width` x `height` zeros with the texels at `lit` (x, y pairs) set.
CoverageLevel Level(uint32_t width, uint32_t height, std::initializer_list<std::pair<uint32_t, uint32_t>> lit)
{
    CoverageLevel level = {width, height, std::vector<uint8_t>(size_t(width) * height, 0)};
    for (const auto& texel : lit)
        level.texels[size_t(texel.second) * width + texel.first] = 1;
    return level;
}

const float kNear = 1.0f / 256.0f; // within the rectangles' small margin

void ExpectRect(const InkRect& r, float x0, float y0, float x1, float y1, const char* what)
{
    // Holds the footprint, and little more.
    EXPECT_LE(r.x0, x0) << what;
    EXPECT_LE(r.y0, y0) << what;
    EXPECT_GE(r.x1, x1) << what;
    EXPECT_GE(r.y1, y1) << what;
    EXPECT_NEAR(r.x0, x0, kNear) << what;
    EXPECT_NEAR(r.y0, y0, kNear) << what;
    EXPECT_NEAR(r.x1, x1, kNear) << what;
    EXPECT_NEAR(r.y1, y1, kNear) << what;
}

} // namespace

// Two cells of 4 x 4 texels side by side; level 1 is 4 x 2 (two texels a cell across).
TEST(InkRectsOfCells, FootprintsOfNonZeroTexelsPerCellAndLevel)
{
    const std::vector<CoverageLevel> levels = {
        Level(8, 4, {{1, 2}, {3, 1}}), // cell 0: texel 1 inside, texel 3 at its right edge
        Level(4, 2, {{0, 0}}),         // cell 0's top-left texel
    };
    const std::vector<InkRect> rects = InkRectsOfCells(levels, 2, 1);
    ASSERT_EQ(rects.size(), size_t(2 * kInkLevels));
    const InkRect* cell0 = &rects[0];
    const InkRect* cell1 = &rects[kInkLevels];

    // Level 0: texel 1 weighs for x in (0.5, 2.5) texels, texel 3 in (2.5, 4.5), cut at the cell's
    // edge (4); rows: texel 2 in (1.5, 3.5), texel 1 in (0.5, 2.5). In cell coordinates, / 4.
    ExpectRect(cell0[0], 0.5f / 4, 0.5f / 4, 1.0f, 3.5f / 4, "cell 0, level 0");
    // Texel 3's footprint reaches half a texel into cell 1: (4, 4.5) texels, rows (0.5, 2.5).
    ExpectRect(cell1[0], 0.0f, 0.5f / 4, 0.5f / 4, 2.5f / 4, "cell 1, level 0");

    // Level 1's texel 0 weighs for (-0.5, 1.5) level-1 texels, (-1, 3) level-0 texels, cut to the
    // cell; united with level 0 below it.
    ExpectRect(cell0[1], 0.0f, 0.0f, 1.0f, 3.5f / 4, "cell 0, level 1");
    ExpectRect(cell1[1], 0.0f, 0.5f / 4, 0.5f / 4, 2.5f / 4, "cell 1, level 1: level 0's");

    // Levels the atlas does not have: whole cells.
    for (int l = 2; l < kInkLevels; ++l) {
        ExpectRect(cell0[l], 0.0f, 0.0f, 1.0f, 1.0f, "cell 0, a missing level");
        ExpectRect(cell1[l], 0.0f, 0.0f, 1.0f, 1.0f, "cell 1, a missing level");
    }
}

TEST(InkRectsOfCells, CellWithoutInkHasAnEmptyRectangle)
{
    const std::vector<CoverageLevel> levels = {Level(8, 4, {{1, 1}}), Level(4, 2, {})};
    const std::vector<InkRect> rects = InkRectsOfCells(levels, 2, 1);
    for (int l = 0; l < 2; ++l) {
        const InkRect& empty = rects[size_t(kInkLevels + l)];
        EXPECT_GT(empty.x0, empty.x1) << "level " << l;
    }
    EXPECT_LE(rects[0].x0, rects[0].x1);
}
