// glyph_atlas.cpp - GlyphAtlas::Build: draws the glyphs of one set white on black with Direct2D
// and DirectWrite into a WIC bitmap in system memory, keeps one coverage byte per pixel and uploads
// that into an R8 texture with a full mip chain.
//
// Each glyph is drawn mirrored left to right about the centre line of its cell. The build either
// replaces the whole atlas or leaves it untouched; every temporary object is released on return.
#include "glyph_atlas.h"

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <vector>

#include "core/gfcore.h"
#include "log/log.h"
#include "system_libraries.h"

using Microsoft::WRL::ComPtr;

namespace {

// Tried in this order; the first family whose text format can be created wins.
const wchar_t* const kFontFamilies[] = { L"MS Gothic", L"Yu Gothic", L"Meiryo", L"Segoe UI" };

// The largest glyph set has 152 glyphs.
const int32_t kMaxGlyphs = 160;

} // namespace

bool GlyphAtlas::Build(ID3D11Device* device, ID3D11DeviceContext* ctx, int32_t newEncoding,
                       int32_t cellSize, int32_t columns)
{
    // Guards against a division by zero and an empty bitmap; the renderer always asks for 72 x 16.
    if (cellSize < 1)
        cellSize = 1;
    if (columns < 1)
        columns = 1;

    // 1. The glyph list, by cell index.
    int32_t codepoints[kMaxGlyphs] = {};
    int32_t count = gf_glyph_codepoints(newEncoding, codepoints, kMaxGlyphs);
    if (count > kMaxGlyphs)
        count = kMaxGlyphs;
    if (count < 1) {
        codepoints[0] = 0x003F; // "?"
        count = 1;
    }

    // 2. The grid.
    const int32_t newRows = (count + columns - 1) / columns;
    const UINT width = static_cast<UINT>(cellSize * columns);
    const UINT height = static_cast<UINT>(cellSize * newRows);

    // 3. A premultiplied BGRA bitmap in system memory to draw into.
    ComPtr<IWICImagingFactory> wic;
    if (!SUCCEEDED_OR_LOG(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_PPV_ARGS(&wic)))) {
        Log("atlas: WIC factory failed");
        return false;
    }
    ComPtr<IWICBitmap> bitmap;
    if (!SUCCEEDED_OR_LOG(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA,
                                            WICBitmapCacheOnLoad, &bitmap))) {
        Log("atlas: WIC bitmap failed");
        return false;
    }

    // 4. A Direct2D render target on that bitmap; DPI 0 x 0 is the default, one unit per pixel.
    ComPtr<ID2D1Factory> d2d;
    if (!SUCCEEDED_OR_LOG(system32::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory),
                                                      nullptr, reinterpret_cast<void**>(d2d.GetAddressOf())))) {
        Log("atlas: D2D factory failed");
        return false;
    }
    D2D1_RENDER_TARGET_PROPERTIES rtp;
    rtp.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    rtp.pixelFormat.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    rtp.pixelFormat.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    rtp.dpiX = 0.0f;
    rtp.dpiY = 0.0f;
    rtp.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    rtp.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    ComPtr<ID2D1RenderTarget> rt;
    if (!SUCCEEDED_OR_LOG(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), &rtp, &rt))) {
        Log("atlas: D2D RT failed");
        return false;
    }

    // 5. DirectWrite.
    ComPtr<IDWriteFactory> dwrite;
    if (!SUCCEEDED_OR_LOG(system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                        reinterpret_cast<IUnknown**>(dwrite.GetAddressOf())))) {
        Log("atlas: DWrite failed");
        return false;
    }

    // 6. The font. Creating a format succeeds for any family name on most systems, so in practice
    // the first entry is taken; a system without it then draws nothing or empty boxes.
    const float fontSize = static_cast<float>(cellSize) * 0.82f;
    ComPtr<IDWriteTextFormat> format;
    for (const wchar_t* family : kFontFamilies) {
        if (SUCCEEDED(dwrite->CreateTextFormat(family, nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                               DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                               fontSize, L"", &format))) {
            Log("atlas: using font '%ls'", family);
            break;
        }
    }
    if (!format) {
        Log("atlas: no usable font");
        return false;
    }

    // 7. Each glyph centred in its cell. These setters fail only for values outside their enums.
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);

    // 8. White glyphs on opaque black, each mirrored about its cell's vertical centre line.
    rt->BeginDraw();
    rt->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f));
    ComPtr<ID2D1SolidColorBrush> white;
    if (!SUCCEEDED_OR_LOG(rt->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &white))) {
        rt->EndDraw();
        return false;
    }
    const float cell = static_cast<float>(cellSize);
    for (int32_t k = 0; k < count; ++k) {
        const float x = static_cast<float>((k % columns) * cellSize);
        const float y = static_cast<float>((k / columns) * cellSize);
        // x' = -x + 2 * centre: reflects the cell onto itself.
        const D2D1_MATRIX_3X2_F mirror = D2D1::Matrix3x2F(-1.0f, 0.0f, 0.0f, 1.0f,
                                                          (x + cell * 0.5f) * 2.0f, 0.0f);
        rt->SetTransform(mirror);
        const wchar_t glyph = static_cast<wchar_t>(codepoints[k] & 0xFFFF);
        const D2D1_RECT_F box = D2D1::RectF(x, y, x + cell, y + cell);
        rt->DrawText(&glyph, 1, format.Get(), box, white.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE,
                     DWRITE_MEASURING_MODE_NATURAL);
    }
    rt->SetTransform(D2D1::IdentityMatrix());
    CHECK_HR_AS("atlas EndDraw", rt->EndDraw());

    // 9. Keep the blue byte of each pixel: white on black, premultiplied, it equals the coverage.
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
    {
        const WICRect all = { 0, 0, static_cast<INT>(width), static_cast<INT>(height) };
        ComPtr<IWICBitmapLock> lock;
        UINT stride = 0;
        UINT size = 0;
        BYTE* data = nullptr;
        if (!SUCCEEDED_OR_LOG(bitmap->Lock(&all, WICBitmapLockRead, &lock)) ||
            !SUCCEEDED_OR_LOG(lock->GetStride(&stride)) ||
            !SUCCEEDED_OR_LOG(lock->GetDataPointer(&size, &data)) || !data) {
            Log("atlas: WIC lock failed");
            return false;
        }
        for (UINT row = 0; row < height; ++row) {
            const BYTE* src = data + static_cast<size_t>(row) * stride;
            uint8_t* dst = coverage.data() + static_cast<size_t>(row) * width;
            for (UINT col = 0; col < width; ++col)
                dst[col] = src[col * 4];
        }
    }

    // 10. The texture, with every mip level; GENERATE_MIPS needs the render-target binding.
    const CD3D11_TEXTURE2D_DESC td(DXGI_FORMAT_R8_UNORM, width, height, /*arraySize*/ 1, /*mipLevels: all*/ 0,
                                   D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, D3D11_USAGE_DEFAULT,
                                   /*cpuAccessFlags*/ 0, /*sampleCount*/ 1, /*sampleQuality*/ 0,
                                   D3D11_RESOURCE_MISC_GENERATE_MIPS);
    ComPtr<ID3D11Texture2D> tex;
    CHECK_HR_AS("atlas CreateTexture2D", device->CreateTexture2D(&td, nullptr, &tex));

    // 11. Level 0 from the coverage bytes.
    ctx->UpdateSubresource(tex.Get(), 0, nullptr, coverage.data(), width, 0);

    // 12. The view, then the smaller levels from level 0.
    ComPtr<ID3D11ShaderResourceView> srv;
    CHECK_HR_AS("atlas SRV", device->CreateShaderResourceView(tex.Get(), nullptr, &srv));
    ctx->GenerateMips(srv.Get());

    // 13. Commit.
    texture = tex;
    view = srv;
    cols = columns;
    rows = newRows;
    glyphCount = count;
    encoding = newEncoding;
    Log("atlas built: %ux%u  %d glyphs  (%dx%d cells)", width, height, count, cols, rows);
    return true;
}
