// glyph_fonts_test.cpp - which characters some font can draw, with the bench's fonts: Latin,
// Greek and kana from the glyph font, a character outside the BMP too; code points that no font
// has (unassigned ones), and Hebrew, which neither the glyph font nor Wine's own fallback draws but
// a fallback to DejaVu Sans does; the log line that names those left out; and the count the
// settings dialog shows for a custom set as typed.
#include <dwrite_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>

#include "com_environment.h"
#include "log_file.h"
#include "render/glyph_atlas.h"
#include "render/glyph_fonts.h"

using Microsoft::WRL::ComPtr;

namespace {

// Unassigned code points: no font anywhere has a glyph for them.
constexpr int32_t kUnassignedGreek = 0x0378, kUnassignedGreek2 = 0x0379, kUnassignedIdeographic = 0x2FE0;

// Hebrew from DejaVu Sans, which the glyph font (IPAGothic here) lacks.
ComPtr<IDWriteFontFallback> HebrewFallback()
{
    ComPtr<IDWriteFactory2> dwrite;
    ComPtr<IDWriteFontFallbackBuilder> builder;
    ComPtr<IDWriteFontFallback> fallback;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                                   reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()))) ||
        FAILED(dwrite->CreateFontFallbackBuilder(&builder)))
        return fallback;
    const DWRITE_UNICODE_RANGE hebrew = {0x0590, 0x05FF};
    const WCHAR* families[] = {L"DejaVu Sans"};
    if (FAILED(builder->AddMapping(&hebrew, 1, families, 1, nullptr, nullptr, nullptr, 1.0f)))
        return fallback;
    builder->CreateFontFallback(&fallback);
    return fallback;
}

GlyphFonts Fonts(IDWriteFontFallback* fallback)
{
    GlyphFonts fonts;
    EXPECT_TRUE(CreateGlyphFormat(kAtlasCellSize * kGlyphFontShare, fonts));
    if (fonts.format)
        UseFontFallback(fonts, fallback);
    return fonts;
}

GlyphList ListOf(std::initializer_list<int32_t> codepoints)
{
    GlyphList list;
    list.custom = true;
    for (int32_t c : codepoints)
        list.codepoints[list.count++] = c;
    return list;
}

std::vector<int32_t> CodepointsOf(const GlyphList& list)
{
    return std::vector<int32_t>(list.codepoints, list.codepoints + list.count);
}

} // namespace

TEST(GlyphFonts, RealGlyphsOfSomeFontOrNone)
{
    const ComPtr<IDWriteFontFallback> hebrew = HebrewFallback();
    ASSERT_TRUE(hebrew);
    const GlyphFonts plain = Fonts(nullptr);
    const GlyphFonts withHebrew = Fonts(hebrew.Get());
    ASSERT_TRUE(plain.format && withHebrew.format);
    struct Case {
        const char* what;
        int32_t codepoint;
        bool plain, withHebrew;
    };
    const Case cases[] = {
        {"Latin A", 'A', true, true},
        {"Greek alpha", 0x03B1, true, true},
        {"katakana", 0x30A2, true, true},
        {"outside the BMP", 0x20B9F, true, true},
        {"unassigned", kUnassignedGreek, false, false},
        {"unassigned ideographic", kUnassignedIdeographic, false, false},
        {"Hebrew alef", 0x05D0, false, true},
    };
    const float cell = static_cast<float>(kAtlasCellSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FontsDrawCodepoint(plain, c.codepoint, cell), c.plain);
        EXPECT_EQ(FontsDrawCodepoint(withHebrew, c.codepoint, cell), c.withHebrew);
    }
}

// Those left out, in order, and named in one line; the others keep their order.
TEST(GlyphFonts, LeavesOutWhatNoFontDrawsAndNamesIt)
{
    const GlyphFonts fonts = Fonts(nullptr);
    GlyphList glyphs = ListOf({'A', kUnassignedGreek, 'B', 0x05D0, kUnassignedIdeographic, 'C'});
    const GlyphList fontless = DropGlyphsWithoutFont(fonts, static_cast<float>(kAtlasCellSize), glyphs);
    EXPECT_EQ(CodepointsOf(glyphs), (std::vector<int32_t>{'A', 'B', 'C'}));
    EXPECT_EQ(CodepointsOf(fontless), (std::vector<int32_t>{kUnassignedGreek, 0x05D0, kUnassignedIdeographic}));
    EXPECT_EQ(FontlessGlyphsLine(fontless), FormatLogText(LOG_CUSTOM_GLYPHS_NO_FONT, 3, "U+0378 U+05D0 U+2FE0"));
    EXPECT_EQ(FontlessGlyphsLine(ListOf({0x1F600})), FormatLogText(LOG_CUSTOM_GLYPHS_NO_FONT, 1, "U+1F600"));
    EXPECT_EQ(FontlessGlyphsLine(GlyphList()), "");
}

// The dialog's count: after the cleaning, how many rain and how many have no font; nothing logged.
TEST(GlyphFonts, CountOfACustomSetAsTyped)
{
    struct Case {
        const wchar_t* typed;
        int32_t raining, noFont;
    };
    const Case cases[] = {
        {L"", 0, 0},
        {L" \t\r\n", 0, 0},
        {L"ABC", 3, 0},
        {L"A B A\u0378", 2, 1},        // a blank and a repeat cleaned away first
        {L"\u0378\u0379\u2FE0", 0, 3}, // none left: the Matrix set rains
        {L"\u03B1\u05D0\U00020B9F", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << std::wstring(c.typed).size() << " units: "
                                        << testing::PrintToString(std::wstring(c.typed)));
        std::u16string typed(c.typed, c.typed + std::wstring(c.typed).size());
        const LogTail log;
        const CustomGlyphCount count = CountCustomGlyphs(reinterpret_cast<const uint16_t*>(typed.c_str()));
        EXPECT_EQ(count.raining, c.raining);
        EXPECT_EQ(count.noFont, c.noFont);
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_EQ(CountCustomGlyphs(nullptr).raining, 0);
}
