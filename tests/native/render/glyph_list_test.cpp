// glyph_list_test.cpp - the glyph list the settings choose (a fixed set, the custom characters, or
// set 0 when they leave nothing), when two lists are the same atlas, the custom set's log line and
// code points as UTF-16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log_format.h"
#include "log/log_lines.h"
#include "render/glyph_list.h"

namespace {

Settings WithCustom(const std::u16string& text)
{
    Settings s;
    s.encoding = GF_ENCODING_CUSTOM;
    for (size_t i = 0; i < text.size() && i + 1 < GF_CUSTOM_GLYPHS_UNITS; ++i)
        s.customGlyphs[i] = static_cast<uint16_t>(text[i]);
    return s;
}

std::vector<int32_t> CodepointsOf(const GlyphList& list)
{
    return std::vector<int32_t>(list.codepoints, list.codepoints + list.count);
}

std::vector<int32_t> FixedSet(int32_t encoding)
{
    std::vector<int32_t> out(static_cast<size_t>(gf_glyph_codepoints(encoding, nullptr, 0)));
    gf_glyph_codepoints(encoding, out.data(), static_cast<int32_t>(out.size()));
    return out;
}

std::string LineOf(const Settings& s)
{
    GFGlyphCleaning dropped;
    const GlyphList list = GlyphListOf(s, &dropped);
    return CustomGlyphsLine(s.encoding, list, dropped);
}

// The line for `kept` glyphs and the counts of what was dropped ("<n> <what>, ...").
std::string DroppedLine(int kept, const char* counts)
{
    return FormatLogText(LOG_CUSTOM_GLYPHS_DROPPED, kept, counts);
}

} // namespace

TEST(GlyphList, FixedEncodingsAreTheirSetsAndAnythingElseIsSetZero)
{
    for (int32_t encoding : {0, 1, 2, 3, 4, 5, 9, -1}) {
        SCOPED_TRACE(encoding);
        Settings s;
        s.encoding = encoding;
        s.customGlyphs[0] = u'x'; // ignored unless the encoding is custom
        const GlyphList list = GlyphListOf(s, nullptr);
        EXPECT_FALSE(list.custom);
        EXPECT_EQ(CodepointsOf(list), FixedSet(encoding));
        EXPECT_EQ(LineOf(s), "");
    }
}

TEST(GlyphList, CustomTextGivesItsCleanedGlyphsOrTheMatrixSetWithItsLogLine)
{
    struct CustomCase {
        std::u16string typed;
        std::vector<int32_t> glyphs; // empty: the Matrix set
        std::string line;
    };
    const CustomCase cases[] = {
        {u"ab", {'a', 'b'}, ""},
        {u"a b\ta", {'a', 'b'}, DroppedLine(2, "2 " LOG_CUSTOM_GLYPHS_WHITESPACE ", 1 " LOG_CUSTOM_GLYPHS_REPEAT)},
        {u"\u05D0\U00020B9F\u05D0\U00020B9F", {0x05D0, 0x20B9F}, DroppedLine(2, "2 " LOG_CUSTOM_GLYPHS_REPEATS)},
        {u"x\x0007\u200B\xD800y", {'x', 'y'},
         DroppedLine(2, "1 " LOG_CUSTOM_GLYPHS_CONTROL ", 1 " LOG_CUSTOM_GLYPHS_INVISIBLE ", 1 " LOG_CUSTOM_GLYPHS_LONE_SURROGATE)},
        {u"x\x0007\x0008\u200B\u200D\xD800y\xDFFFx", {'x', 'y'},
         DroppedLine(2, "2 " LOG_CUSTOM_GLYPHS_CONTROLS ", 2 " LOG_CUSTOM_GLYPHS_INVISIBLES ", 2 "
                        LOG_CUSTOM_GLYPHS_LONE_SURROGATES ", 1 " LOG_CUSTOM_GLYPHS_REPEAT)},
        {u"", {}, LOG_CUSTOM_GLYPHS_NONE_USABLE},
        {u" \u3000\u200D\r\n", {}, LOG_CUSTOM_GLYPHS_NONE_USABLE},
    };
    for (const CustomCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Settings s = WithCustom(c.typed);
        const GlyphList list = GlyphListOf(s, nullptr);
        EXPECT_EQ(list.custom, !c.glyphs.empty());
        EXPECT_EQ(CodepointsOf(list), c.glyphs.empty() ? FixedSet(0) : c.glyphs);
        EXPECT_EQ(LineOf(s), c.line);
    }

    std::u16string many;
    for (char16_t c = 0x4E00; c < 0x4E00 + 300; ++c)
        many += c;
    const GlyphList list = GlyphListOf(WithCustom(many), nullptr);
    EXPECT_EQ(list.count, GF_MAX_GLYPHS);
    EXPECT_EQ(list.codepoints[GF_MAX_GLYPHS - 1], 0x4E00 + GF_MAX_GLYPHS - 1);
    EXPECT_EQ(LineOf(WithCustom(many)), DroppedLine(256, "44 " LOG_CUSTOM_GLYPHS_BEYOND_LIMIT));
}

TEST(GlyphList, SameGlyphsOnlyForTheSameKindAndCells)
{
    const GlyphList ab = GlyphListOf(WithCustom(u"ab"), nullptr);
    EXPECT_TRUE(SameGlyphs(ab, GlyphListOf(WithCustom(u"a b a"), nullptr))); // cleans to the same set
    EXPECT_FALSE(SameGlyphs(ab, GlyphListOf(WithCustom(u"ba"), nullptr)));
    EXPECT_FALSE(SameGlyphs(ab, GlyphListOf(WithCustom(u"abc"), nullptr)));
    EXPECT_FALSE(SameGlyphs(ab, GlyphListOf(WithCustom(u"a"), nullptr)));

    Settings matrix;
    EXPECT_TRUE(SameGlyphs(GlyphListOf(matrix, nullptr), GlyphListOf(WithCustom(u""), nullptr)));
    EXPECT_TRUE(SameGlyphs(GlyphListOf(WithCustom(u""), nullptr), GlyphListOf(WithCustom(u"\t"), nullptr)));

    GlyphList asCustom = GlyphListOf(WithCustom(u""), nullptr);
    asCustom.custom = true; // the same cells, drawn another way
    EXPECT_FALSE(SameGlyphs(asCustom, GlyphListOf(WithCustom(u""), nullptr)));
    EXPECT_FALSE(SameGlyphs(GlyphList(), ab));
}

TEST(GlyphList, CodepointsAsUtf16)
{
    struct Utf16Case {
        int32_t codepoint;
        int32_t length;
        uint16_t first, second;
    };
    const Utf16Case cases[] = {
        {0x0041, 1, 0x0041, 0},        {0xFFFF, 1, 0xFFFF, 0},       {0x10000, 2, 0xD800, 0xDC00},
        {0x20B9F, 2, 0xD842, 0xDF9F},  {0x1F600, 2, 0xD83D, 0xDE00}, {0x10FFFF, 2, 0xDBFF, 0xDFFF},
        {0xD800, 1, 0xFFFD, 0},        {0xDFFF, 1, 0xFFFD, 0},       {0x110000, 1, 0xFFFD, 0},
        {-1, 1, 0xFFFD, 0},
    };
    for (const Utf16Case& c : cases) {
        SCOPED_TRACE(c.codepoint);
        uint16_t units[2] = {0, 0};
        ASSERT_EQ(Utf16OfCodepoint(c.codepoint, units), c.length);
        EXPECT_EQ(units[0], c.first);
        if (c.length == 2) {
            EXPECT_EQ(units[1], c.second);
        }
    }
}
