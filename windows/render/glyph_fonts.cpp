// glyph_fonts.cpp - the glyph font and its fallback (see glyph_fonts.h), and the check that a
// character is drawn with real glyphs.
//
// The check lays the character out exactly as the atlas does and "draws" the layout into a text
// renderer of its own that only looks at the glyph runs: DirectWrite has by then chosen the font
// for each character (the glyph font or one of the fallback's), and a font without the character
// gives its glyph 0, the missing-glyph box. A layout with no glyph at all (a family that is not
// installed, under some DirectWrite implementations) draws nothing, so it counts as no font too.
#include "glyph_fonts.h"

#include <cstdio>

#include "common/system_libraries.h"
#include "glyph_atlas.h"
#include "log/log.h"
#include "log/log_format.h"

using Microsoft::WRL::ComPtr;

namespace {

// Tried in this order; the first family whose text format can be created wins.
const wchar_t* const kFontFamilies[] = {L"MS Gothic", L"Yu Gothic", L"Meiryo", L"Segoe UI"};

// A text renderer that draws nothing and notes the glyphs DirectWrite would draw. Lives on the
// stack for one Draw call: its reference count is not used.
class GlyphRunWatcher : public IDWriteTextRenderer {
public:
    int glyphs = 0;
    int missing = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWritePixelSnapping) ||
            riid == __uuidof(IDWriteTextRenderer)) {
            *object = static_cast<IDWriteTextRenderer*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override
    {
        *disabled = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override
    {
        *transform = DWRITE_MATRIX{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixelsPerDip) override
    {
        *pixelsPerDip = 1.0f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN* run,
                                           const DWRITE_GLYPH_RUN_DESCRIPTION*, IUnknown*) override
    {
        for (UINT32 i = 0; run && run->glyphIndices && i < run->glyphCount; ++i) {
            ++glyphs;
            missing += run->glyphIndices[i] == 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL, BOOL,
                                               IUnknown*) override
    {
        return S_OK;
    }
};

} // namespace

bool CreateGlyphFormat(float fontSize, GlyphFonts& fonts, bool logFailure)
{
    ComPtr<IDWriteFactory> dwrite;
    const HRESULT made = system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                       reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()));
    if (FAILED(made)) {
        if (logFailure)
            LogHr(LOG_ATLAS_DWRITE_FAILED, made);
        return false;
    }
    ComPtr<IDWriteTextFormat> format;
    for (const wchar_t* family : kFontFamilies) {
        if (SUCCEEDED(dwrite->CreateTextFormat(family, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                               DWRITE_FONT_STRETCH_NORMAL, fontSize, L"", &format))) {
            fonts.family = family;
            break;
        }
    }
    if (!format) {
        if (logFailure)
            Log(LOG_ATLAS_NO_FONT);
        return false;
    }
    // These setters fail only for values outside their enums.
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    fonts.dwrite = dwrite;
    fonts.format = format;
    return true;
}

// Windows 8.1 and later fall back by default; saying so here keeps it so whatever the default.
bool UseFontFallback(const GlyphFonts& fonts, IDWriteFontFallback* fallback)
{
    ComPtr<IDWriteFontFallback> chosen = fallback;
    ComPtr<IDWriteFactory2> dwrite2;
    if (!chosen && SUCCEEDED(fonts.dwrite.As(&dwrite2)))
        SUCCEEDED_OR_LOG(dwrite2->GetSystemFontFallback(&chosen));
    ComPtr<IDWriteTextFormat1> format1;
    return chosen && SUCCEEDED(fonts.format.As(&format1)) && SUCCEEDED_OR_LOG(format1->SetFontFallback(chosen.Get()));
}

// A layout that cannot be made or drawn says nothing about the fonts: the character is kept.
bool FontsDrawCodepoint(const GlyphFonts& fonts, int32_t codepoint, float box)
{
    uint16_t units[2];
    const int32_t length = Utf16OfCodepoint(codepoint, units);
    const WCHAR text[2] = {static_cast<WCHAR>(units[0]), static_cast<WCHAR>(units[1])};
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(fonts.dwrite->CreateTextLayout(text, static_cast<UINT32>(length), fonts.format.Get(), box, box,
                                              &layout)))
        return true;
    GlyphRunWatcher watcher;
    if (FAILED(layout->Draw(nullptr, &watcher, 0.0f, 0.0f)))
        return true;
    return watcher.glyphs > 0 && watcher.missing == 0;
}

GlyphList DropGlyphsWithoutFont(const GlyphFonts& fonts, float box, GlyphList& glyphs)
{
    GlyphList fontless;
    fontless.custom = glyphs.custom;
    int32_t kept = 0;
    for (int32_t k = 0; k < glyphs.count; ++k) {
        const int32_t codepoint = glyphs.codepoints[k];
        if (FontsDrawCodepoint(fonts, codepoint, box))
            glyphs.codepoints[kept++] = codepoint;
        else
            fontless.codepoints[fontless.count++] = codepoint;
    }
    for (int32_t k = kept; k < glyphs.count; ++k)
        glyphs.codepoints[k] = 0;
    glyphs.count = kept;
    return fontless;
}

std::string FontlessGlyphsLine(const GlyphList& fontless)
{
    if (fontless.count <= 0)
        return std::string();
    std::string codepoints;
    for (int32_t k = 0; k < fontless.count; ++k) {
        char one[16];
        snprintf(one, sizeof one, LOG_CUSTOM_GLYPHS_CODE_POINT, static_cast<unsigned>(fontless.codepoints[k]));
        if (!codepoints.empty())
            codepoints += ' ';
        codepoints += one;
    }
    return FormatLogText(LOG_CUSTOM_GLYPHS_NO_FONT, static_cast<int>(fontless.count), codepoints.c_str());
}

GlyphList DrawableGlyphs(const GlyphList& asked, float cell, IDWriteFontFallback* fallback)
{
    GlyphList glyphs = asked;
    GlyphFonts fonts;
    if (!glyphs.custom || !CreateGlyphFormat(cell * kGlyphFontShare, fonts, false))
        return glyphs;
    UseFontFallback(fonts, fallback);
    const std::string line = FontlessGlyphsLine(DropGlyphsWithoutFont(fonts, cell, glyphs));
    if (!line.empty())
        LogLine(line);
    if (glyphs.count > 0)
        return glyphs;
    Log(LOG_CUSTOM_GLYPHS_NONE_USABLE);
    Settings nothingUsable;
    nothingUsable.encoding = GF_ENCODING_CUSTOM;
    return GlyphListOf(nothingUsable, nullptr);
}

CustomGlyphCount CountCustomGlyphs(const uint16_t* typed)
{
    Settings settings;
    settings.encoding = GF_ENCODING_CUSTOM;
    for (int32_t i = 0; typed && i < GF_CUSTOM_GLYPHS_UNITS - 1 && typed[i] != 0; ++i)
        settings.customGlyphs[i] = typed[i];
    GlyphList glyphs = GlyphListOf(settings, nullptr);
    CustomGlyphCount count;
    if (!glyphs.custom)
        return count;
    GlyphFonts fonts;
    if (!CreateGlyphFormat(static_cast<float>(kAtlasCellSize) * kGlyphFontShare, fonts, false)) {
        count.raining = glyphs.count;
        return count;
    }
    UseFontFallback(fonts, nullptr);
    count.noFont = DropGlyphsWithoutFont(fonts, static_cast<float>(kAtlasCellSize), glyphs).count;
    count.raining = glyphs.count;
    return count;
}
