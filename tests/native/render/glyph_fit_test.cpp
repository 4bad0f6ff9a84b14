// glyph_fit_test.cpp - FitGlyphInCell: a glyph's ink ends up centred in its cell and inside the
// margin, shrunk only when it would not fit, and a box without ink leaves the glyph alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/glyph_fit.h"

namespace {

constexpr float kCell = 72.0f;
constexpr float kMargin = kCell * kGlyphMarginFraction;

InkBox Moved(const InkBox& ink, const GlyphFit& fit)
{
    return {ink.left * fit.scale + fit.offsetX, ink.top * fit.scale + fit.offsetY,
            ink.right * fit.scale + fit.offsetX, ink.bottom * fit.scale + fit.offsetY};
}

} // namespace

TEST(GlyphFit, InkIsCentredAndShrunkOnlyWhenItWouldReachTheMargin)
{
    struct FitCase {
        const char* what;
        InkBox ink;
        float scale;
    };
    const FitCase cases[] = {
        {"centred and small", {20, 20, 52, 52}, 1.0f},
        {"small, up and to the left", {2, 1, 30, 25}, 1.0f},
        {"small, below the cell", {30, 60, 50, 90}, 1.0f},
        {"exactly the room", {0, 0, kCell - 2 * kMargin, 10}, 1.0f},
        {"wide: a ligature or an emoji", {-12.2f, 24, 84.8f, 58}, (kCell - 2 * kMargin) / 97.0f},
        {"tall", {30, -20, 40, 100}, (kCell - 2 * kMargin) / 120.0f},
        {"wide and tall, taller", {-40, -60, 112, 132}, (kCell - 2 * kMargin) / 192.0f},
        // Taller than the room too, but the width's shrinking already fits the height.
        {"wide and tall, wider", {-60, -40, 132, 112}, (kCell - 2 * kMargin) / 192.0f},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GlyphFit fit = FitGlyphInCell(c.ink, kCell);
        EXPECT_NEAR(fit.scale, c.scale, 1e-6f);
        const InkBox moved = Moved(c.ink, fit);
        EXPECT_NEAR((moved.left + moved.right) * 0.5f, kCell * 0.5f, 1e-4f);
        EXPECT_NEAR((moved.top + moved.bottom) * 0.5f, kCell * 0.5f, 1e-4f);
        EXPECT_GE(moved.left, kMargin - 1e-4f);
        EXPECT_GE(moved.top, kMargin - 1e-4f);
        EXPECT_LE(moved.right, kCell - kMargin + 1e-4f);
        EXPECT_LE(moved.bottom, kCell - kMargin + 1e-4f);
    }
}

TEST(GlyphFit, NoInkOrABrokenBoxLeavesTheGlyphWhereItWasDrawn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct BrokenCase {
        const char* what;
        InkBox ink;
        float cell;
    };
    const BrokenCase cases[] = {
        {"empty", {0, 0, 0, 0}, kCell},
        {"no width", {10, 10, 10, 50}, kCell},
        {"inside out", {50, 50, 10, 10}, kCell},
        {"NaN edge", {nan, 0, 40, 40}, kCell},
        {"infinite edge", {0, 0, inf, 40}, kCell},
        {"infinitely wide both ways", {-inf, 0, inf, 40}, kCell},
        {"no cell", {10, 10, 50, 50}, 0.0f},
        {"NaN cell", {10, 10, 50, 50}, nan},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GlyphFit fit = FitGlyphInCell(c.ink, c.cell);
        EXPECT_EQ(fit.scale, 1.0f);
        EXPECT_EQ(fit.offsetX, 0.0f);
        EXPECT_EQ(fit.offsetY, 0.0f);
    }
}
