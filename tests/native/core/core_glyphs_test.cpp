// core_glyphs_test.cpp - the six fixed glyph sets (their sizes, their order, and how little of an
// output array a short capacity lets them write), the cleaning of a custom set from typed text, and
// the choice between the two that the settings make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// What gf_custom_glyphs gives for `units`, written into a zero-filled text field.
struct Cleaned {
    std::vector<int32_t> glyphs;
    GFGlyphCleaning dropped;
};

Cleaned Clean(const std::vector<uint16_t>& units)
{
    std::vector<uint16_t> field(GF_CUSTOM_GLYPHS_UNITS, 0);
    std::copy(units.begin(), units.end(), field.begin());
    Cleaned cleaned{std::vector<int32_t>(GF_MAX_GLYPHS, -1), {}};
    const int32_t count = gf_custom_glyphs(field.data(), cleaned.glyphs.data(), GF_MAX_GLYPHS, &cleaned.dropped);
    cleaned.glyphs.resize(static_cast<size_t>(count));
    return cleaned;
}

// controls, whitespace, invisible, lone surrogates, repeats, beyond the limit
GFGlyphCleaning Dropped(int32_t c, int32_t w, int32_t i, int32_t s, int32_t r, int32_t b)
{
    return GFGlyphCleaning{c, w, i, s, r, b};
}

void ExpectDropped(const GFGlyphCleaning& actual, const GFGlyphCleaning& expected, const char* label)
{
    EXPECT_EQ(actual.controls, expected.controls) << label;
    EXPECT_EQ(actual.whitespace, expected.whitespace) << label;
    EXPECT_EQ(actual.invisible, expected.invisible) << label;
    EXPECT_EQ(actual.loneSurrogates, expected.loneSurrogates) << label;
    EXPECT_EQ(actual.repeats, expected.repeats) << label;
    EXPECT_EQ(actual.beyondLimit, expected.beyondLimit) << label;
}

constexpr uint16_t kHigh = 0xD83D, kLow = 0xDE00; // U+1F600, a face

// 300 distinct CJK ideographs, then the last of them again.
std::vector<uint16_t> ThreeHundredIdeographsAndARepeat()
{
    std::vector<uint16_t> units;
    for (uint16_t c = 0x4E00; c < 0x4E00 + 300; ++c)
        units.push_back(c);
    units.push_back(0x4E00 + 299);
    return units;
}

TEST(CustomGlyphs, CleaningKeepsOneGlyphPerVisibleCharacterInTypedOrder)
{
    const struct {
        const char* label;
        std::vector<uint16_t> typed;
        std::vector<int32_t> kept;
        GFGlyphCleaning dropped;
    } cases[] = {
        {"empty", {}, {}, Dropped(0, 0, 0, 0, 0, 0)},
        {"in typed order", {0x30A2, 'Z', '1', 0x00E9}, {0x30A2, 'Z', '1', 0x00E9}, Dropped(0, 0, 0, 0, 0, 0)},
        {"controls", {'a', 0x01, 0x1B, 0x7F, 0x9F, 'b'}, {'a', 'b'}, Dropped(4, 0, 0, 0, 0, 0)},
        {"whitespace", {' ', 'a', '\t', '\r', '\n', 0x00A0, 0x3000, 0x2028, 0x0085, 'b'}, {'a', 'b'},
         Dropped(0, 8, 0, 0, 0, 0)},
        {"invisible", {0x200D, 'a', 0xFE0F, 0xFEFF, 0x00AD, 0x200B, 0xDB40, 0xDC01}, {'a'},
         Dropped(0, 0, 6, 0, 0, 0)},
        {"lone high half", {kHigh, 'a'}, {'a'}, Dropped(0, 0, 0, 1, 0, 0)},
        {"lone low half", {'a', kLow}, {'a'}, Dropped(0, 0, 0, 1, 0, 0)},
        {"high half as the last unit", {'a', kHigh}, {'a'}, Dropped(0, 0, 0, 1, 0, 0)},
        {"reversed pair", {kLow, kHigh, 'a'}, {'a'}, Dropped(0, 0, 0, 2, 0, 0)},
        {"two high halves then a low", {kHigh, kHigh, kLow}, {0x1F600}, Dropped(0, 0, 0, 1, 0, 0)},
        {"surrogate pairs are one glyph each", {kHigh, kLow, 0xD840, 0xDC00, 0xDBFF, 0xDFFD, 'x'},
         {0x1F600, 0x20000, 0x10FFFD, 'x'}, Dropped(0, 0, 0, 0, 0, 0)},
        {"repeats, a pair among them", {'a', 'b', 'a', kHigh, kLow, 'b', kHigh, kLow}, {'a', 'b', 0x1F600},
         Dropped(0, 0, 0, 0, 3, 0)},
        {"a heart with its emoji presentation", {0x2764, 0xFE0F, 0x2764}, {0x2764}, Dropped(0, 0, 1, 0, 1, 0)},
        {"only what draws nothing", {' ', '\t', 0x200D, 0x01, kLow}, {}, Dropped(1, 2, 1, 1, 0, 0)},
    };
    for (const auto& c : cases) {
        const Cleaned cleaned = Clean(c.typed);
        EXPECT_EQ(cleaned.glyphs, c.kept) << c.label;
        ExpectDropped(cleaned.dropped, c.dropped, c.label);
    }
}

TEST(CustomGlyphs, KeepsTheFirst256DistinctGlyphsAndCountsTheRest)
{
    const Cleaned cleaned = Clean(ThreeHundredIdeographsAndARepeat());
    ASSERT_EQ(cleaned.glyphs.size(), static_cast<size_t>(GF_MAX_GLYPHS));
    for (int32_t i = 0; i < GF_MAX_GLYPHS; ++i)
        ASSERT_EQ(cleaned.glyphs[static_cast<size_t>(i)], 0x4E00 + i) << i;
    ExpectDropped(cleaned.dropped, Dropped(0, 0, 0, 0, 1, 300 - GF_MAX_GLYPHS), "300 ideographs");
}

// A field of exactly GF_CUSTOM_GLYPHS_UNITS units with no zero, on the heap so that the sanitized
// build catches a read past it: its last unit counts, nothing after it is read.
TEST(CustomGlyphs, ReadsAFieldWithoutAZeroToItsEndAndNoFurther)
{
    const struct {
        const char* label;
        uint16_t last;
        std::vector<int32_t> kept;
        GFGlyphCleaning dropped;
    } cases[] = {
        {"a glyph last", 'y', {'x', 'y'}, Dropped(0, 0, 0, 0, GF_CUSTOM_GLYPHS_UNITS - 2, 0)},
        {"a high half last", kHigh, {'x'}, Dropped(0, 0, 0, 1, GF_CUSTOM_GLYPHS_UNITS - 2, 0)},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> field(GF_CUSTOM_GLYPHS_UNITS, 'x');
        field.back() = c.last;
        std::vector<int32_t> out(GF_MAX_GLYPHS, -1);
        GFGlyphCleaning dropped;
        const int32_t count = gf_custom_glyphs(field.data(), out.data(), GF_MAX_GLYPHS, &dropped);
        out.resize(static_cast<size_t>(count));
        EXPECT_EQ(out, c.kept) << c.label;
        ExpectDropped(dropped, c.dropped, c.label);
    }
}

TEST(CustomGlyphs, ShortOrMissingArraysGetOnlyThePrefix)
{
    const std::vector<uint16_t> typed = {'a', 'b', 'c', 0};
    std::vector<int32_t> out(4, -1);
    EXPECT_EQ(gf_custom_glyphs(typed.data(), out.data(), 2, nullptr), 3);
    EXPECT_EQ(out, (std::vector<int32_t>{'a', 'b', -1, -1}));
    EXPECT_EQ(gf_custom_glyphs(typed.data(), nullptr, 0, nullptr), 3);
    EXPECT_EQ(gf_custom_glyphs(typed.data(), out.data(), -1, nullptr), 3);
    GFGlyphCleaning dropped = Dropped(9, 9, 9, 9, 9, 9);
    EXPECT_EQ(gf_custom_glyphs(nullptr, out.data(), 4, &dropped), 0) << "null reads as empty";
    ExpectDropped(dropped, Dropped(0, 0, 0, 0, 0, 0), "null text");
}

std::vector<int32_t> SettingsGlyphs(int32_t encoding, const std::vector<uint16_t>& typed)
{
    Settings settings;
    settings.encoding = encoding;
    std::copy(typed.begin(), typed.end(), settings.customGlyphs);
    std::vector<int32_t> out(GF_MAX_GLYPHS, -1);
    const int32_t count = gf_settings_glyphs(&settings, out.data(), GF_MAX_GLYPHS);
    out.resize(static_cast<size_t>(std::max(count, 0)));
    return out;
}

TEST(CustomGlyphs, SettingsChooseTheCustomSetOnlyWhenSomethingOfItIsLeft)
{
    const std::vector<uint16_t> typed = {'Q', ' ', kHigh, kLow, 'Q', 0x30A2};
    const std::vector<int32_t> cleaned = {'Q', 0x1F600, 0x30A2};
    EXPECT_EQ(SettingsGlyphs(GF_ENCODING_CUSTOM, typed), cleaned);
    EXPECT_EQ(SettingsGlyphs(GF_ENCODING_CUSTOM, {}), Codepoints(0)) << "empty: the default set exactly";
    EXPECT_EQ(SettingsGlyphs(GF_ENCODING_CUSTOM, {' ', '\t', 0x200D, kLow, 0x01}), Codepoints(0))
        << "nothing left: the default set exactly";
    for (int32_t encoding = 0; encoding < GF_ENCODING_CUSTOM; ++encoding)
        EXPECT_EQ(SettingsGlyphs(encoding, typed), Codepoints(encoding)) << "the text is ignored by set "
                                                                         << encoding;
    for (int32_t encoding : {int32_t{GF_ENCODING_COUNT}, -1, INT32_MAX})
        EXPECT_EQ(SettingsGlyphs(encoding, typed), Codepoints(0)) << "encoding " << encoding;
}

} // namespace
