// core_glyphs_test.cpp - the six glyph sets: their sizes, their order, and how little of an output
// array a short capacity lets them write.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfcore.h"

namespace {

std::vector<int32_t> Codepoints(int32_t encoding)
{
    std::vector<int32_t> out(160, -1);
    const int32_t count = gf_glyph_codepoints(encoding, out.data(), 160);
    out.resize(static_cast<size_t>(count));
    return out;
}

std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> r;
    for (int32_t c = first; c <= last; ++c)
        r.push_back(c);
    return r;
}

std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(GlyphSets, EachSetInCellOrder)
{
    const std::vector<int32_t> digits = Range('0', '9');
    EXPECT_EQ(Codepoints(0), Join({Range(0xFF66, 0xFF9D), digits}));
    EXPECT_EQ(Codepoints(1), (std::vector<int32_t>{'0', '1'}));
    EXPECT_EQ(Codepoints(2), Join({digits, Range('A', 'F')}));
    EXPECT_EQ(Codepoints(3), digits);
    EXPECT_EQ(Codepoints(4), (std::vector<int32_t>{'A', 'C', 'G', 'T'}));
    EXPECT_EQ(Codepoints(5), Join({Range(0x30A1, 0x30F6), Range(0xFF66, 0xFF9D), digits}));

    // Landmarks that the atlas and the simulation rely on.
    EXPECT_EQ(Codepoints(0)[55], 0xFF9D);
    EXPECT_EQ(Codepoints(0)[56], '0');
    EXPECT_EQ(Codepoints(5)[85], 0x30F6);
    EXPECT_EQ(Codepoints(5)[86], 0xFF66);
    EXPECT_EQ(Codepoints(5)[142], '0');
}

TEST(GlyphSets, CountsWithoutAnArray)
{
    const struct {
        int32_t encoding, count;
    } cases[] = {
        {0, 66}, {1, 2}, {2, 16}, {3, 10}, {4, 4}, {5, 152},
        {6, 66}, {255, 66}, {-1, 66}, {INT32_MIN, 66}, {INT32_MAX, 66},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_glyph_codepoints(c.encoding, nullptr, 160), c.count) << "encoding " << c.encoding;
}

TEST(GlyphSets, OutOfRangeEncodingsGiveTheFirstSet)
{
    for (int32_t encoding : {6, 255, -1})
        EXPECT_EQ(Codepoints(encoding), Codepoints(0)) << "encoding " << encoding;
}

TEST(GlyphSets, ShortCapacityWritesOnlyThePrefix)
{
    const struct {
        int32_t capacity, written;
    } cases[] = {{10, 10}, {1, 1}, {0, 0}, {-5, 0}, {152, 152}, {200, 152}};
    const std::vector<int32_t> all = Codepoints(5);
    for (const auto& c : cases) {
        std::vector<int32_t> out(200, -1);
        EXPECT_EQ(gf_glyph_codepoints(5, out.data(), c.capacity), 152);
        for (int32_t i = 0; i < 200; ++i) {
            const int32_t expected = i < c.written ? all[static_cast<size_t>(i)] : -1;
            ASSERT_EQ(out[static_cast<size_t>(i)], expected) << "capacity " << c.capacity << " element " << i;
        }
    }
    std::vector<int32_t> ten(10);
    gf_glyph_codepoints(5, ten.data(), 10);
    EXPECT_EQ(ten, Range(0x30A1, 0x30AA));
}

} // namespace
