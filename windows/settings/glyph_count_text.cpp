// glyph_count_text.cpp - the words beside the Glyphs box (see glyph_count_text.h).
#include "glyph_count_text.h"

namespace {

std::wstring NoFontText(int32_t noFont)
{
    return std::to_wstring(noFont) + (noFont == 1 ? L" has no font" : L" have no font");
}

} // namespace

int32_t CountNoneWithoutFont(const int32_t*, int32_t)
{
    return 0;
}

std::wstring GlyphCountText(const TypedGlyphCount& count)
{
    const int32_t noFont = count.noFont > 0 ? count.noFont : 0;
    const int32_t rain = count.kept - noFont;
    if (rain <= 0)
        return noFont > 0 ? L"No glyphs (" + NoFontText(noFont) + L"): Matrix rains" : L"No glyphs: Matrix rains";
    std::wstring text = std::to_wstring(rain) + (rain == 1 ? L" glyph" : L" glyphs");
    if (noFont > 0)
        text += L", " + NoFontText(noFont);
    return text;
}
