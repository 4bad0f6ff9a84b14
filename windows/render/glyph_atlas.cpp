// glyph_atlas.cpp - GlyphAtlas::Build: lays the glyphs of one set out in a grid, draws them white
// on black with Direct2D and DirectWrite into a WIC bitmap in system memory, keeps one coverage
// byte per pixel and uploads that into an R8 texture with a full mip chain, then reads the
// device's levels back once to measure each cell's ink rectangles (glyph_ink.h).
//
// Each glyph is drawn mirrored left to right about the centre line of its cell. A fixed set's glyph
// is laid out centred in its cell, as it always was. A custom set's glyph is measured by its ink,
// centred and, when too big, scaled down to fit (glyph_fit.h); characters the glyph font lacks come
// from the font fallback, and those no font can draw are left out (glyph_fonts.h). The build either
// replaces the whole atlas or leaves it untouched; every temporary object is released on return.
// Each failed step writes its one log line; the caller reports what it does without the atlas.
//
// The coverage is the same for every device: the last one drawn is kept for the process, so each
// further renderer of that glyph set (one per monitor) only uploads it. Renderers are made on one
// thread.
#include "glyph_atlas.h"

#include <d2d1.h>
#include <dwrite_2.h>
#include <wincodec.h>

#include <vector>

#include "common/system_libraries.h"
#include "core/gfcore.h"
#include "glyph_fit.h"
#include "glyph_fonts.h"
#include "gpu_readback.h"
#include "log/log.h"

using Microsoft::WRL::ComPtr;

namespace {

// The glyphs by cell index and the grid of square cells they fill, row by row from the top-left.
struct GlyphGrid {
    GlyphList glyphs;
    int32_t cellSize; // pixels
    int32_t columns;
    int32_t rows;
    UINT width; // pixels
    UINT height;
};

// The glyph list ("?" alone when it is empty) and the grid it needs.
GlyphGrid LayOutGrid(const GlyphList& glyphs, int32_t cellSize, int32_t columns)
{
    GlyphGrid grid = {};
    // Guards against a division by zero and an empty bitmap; the renderer always asks for 72 x 16.
    grid.cellSize = cellSize < 1 ? 1 : cellSize;
    grid.columns = columns < 1 ? 1 : columns;

    grid.glyphs = glyphs;
    GlyphList& list = grid.glyphs;
    if (list.count > GF_MAX_GLYPHS)
        list.count = GF_MAX_GLYPHS;
    if (list.count < 1) {
        list.codepoints[0] = 0x003F; // "?"
        list.count = 1;
    }

    grid.rows = (list.count + grid.columns - 1) / grid.columns;
    grid.width = static_cast<UINT>(grid.cellSize * grid.columns);
    grid.height = static_cast<UINT>(grid.cellSize * grid.rows);
    return grid;
}

// A premultiplied BGRA bitmap in system memory and a Direct2D target drawing into it.
struct Canvas {
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
};

bool CreateCanvas(UINT width, UINT height, Canvas& canvas)
{
    ComPtr<IWICImagingFactory> wic;
    CHECK_HR_AS(LOG_ATLAS_WIC_FACTORY_FAILED,
                CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic)));
    ComPtr<IWICBitmap> bitmap;
    CHECK_HR_AS(LOG_ATLAS_WIC_BITMAP_FAILED,
                wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap));

    ComPtr<ID2D1Factory> d2d;
    CHECK_HR_AS(LOG_ATLAS_D2D_FACTORY_FAILED,
                system32::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                            reinterpret_cast<void**>(d2d.GetAddressOf())));
    // DPI 0 x 0 is the default: one unit per pixel.
    D2D1_RENDER_TARGET_PROPERTIES rtp;
    rtp.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    rtp.pixelFormat.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    rtp.pixelFormat.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    rtp.dpiX = 0.0f;
    rtp.dpiY = 0.0f;
    rtp.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    rtp.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    ComPtr<ID2D1RenderTarget> rt;
    CHECK_HR_AS(LOG_ATLAS_D2D_TARGET_FAILED, d2d->CreateWicBitmapRenderTarget(bitmap.Get(), &rtp, &rt));

    canvas.bitmap = bitmap;
    canvas.target = rt;
    return true;
}

// One custom glyph ready to draw: its layout, placed by its ink in cell-local pixels.
struct PlacedGlyph {
    ComPtr<IDWriteTextLayout> layout;
    GlyphFit fit;
};

// Lays out each custom glyph in a cell-sized box and fits it by the ink it would draw there.
bool PlaceCustomGlyphs(const GlyphFonts& fonts, const GlyphGrid& grid, std::vector<PlacedGlyph>& placed)
{
    const float cell = static_cast<float>(grid.cellSize);
    placed.resize(static_cast<size_t>(grid.glyphs.count));
    for (int32_t k = 0; k < grid.glyphs.count; ++k) {
        uint16_t units[2];
        const int32_t length = Utf16OfCodepoint(grid.glyphs.codepoints[k], units);
        const WCHAR text[2] = {static_cast<WCHAR>(units[0]), static_cast<WCHAR>(units[1])};
        PlacedGlyph& glyph = placed[static_cast<size_t>(k)];
        CHECK_HR_AS(LOG_ATLAS_TEXT_LAYOUT_FAILED,
                    fonts.dwrite->CreateTextLayout(text, static_cast<UINT32>(length), fonts.format.Get(), cell, cell,
                                                   &glyph.layout));
        // Overhangs are how far the ink reaches beyond the layout box, each side outwards.
        DWRITE_OVERHANG_METRICS overhang = {};
        InkBox ink = {0.0f, 0.0f, 0.0f, 0.0f}; // no ink: drawn as laid out
        if (SUCCEEDED_OR_LOG(glyph.layout->GetOverhangMetrics(&overhang)))
            ink = {-overhang.left, -overhang.top, cell + overhang.right, cell + overhang.bottom};
        glyph.fit = FitGlyphInCell(ink, cell);
    }
    return true;
}

// Custom glyph k's placement in the atlas: fitted in its cell, mirrored about the cell's vertical
// centre line (x' = cell - x) and moved to the cell.
D2D1_MATRIX_3X2_F CellTransform(const GlyphGrid& grid, int32_t k, const GlyphFit& fit)
{
    const float cell = static_cast<float>(grid.cellSize);
    const float x = static_cast<float>((k % grid.columns) * grid.cellSize);
    const float y = static_cast<float>((k / grid.columns) * grid.cellSize);
    return D2D1::Matrix3x2F(-fit.scale, 0.0f, 0.0f, fit.scale, x + cell - fit.offsetX, y + fit.offsetY);
}

// White glyphs on opaque black, each mirrored about its cell's vertical centre line. `placed` holds
// a custom set's fitted layouts; a fixed set (placed empty) is drawn as text centred in each cell.
bool DrawMirroredGlyphs(ID2D1RenderTarget* rt, IDWriteTextFormat* format, const GlyphGrid& grid,
                        const std::vector<PlacedGlyph>& placed)
{
    rt->BeginDraw();
    rt->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f));
    ComPtr<ID2D1SolidColorBrush> white;
    if (!SUCCEEDED_OR_LOG(rt->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &white))) {
        rt->EndDraw();
        return false;
    }
    const float cell = static_cast<float>(grid.cellSize);
    for (int32_t k = 0; k < grid.glyphs.count; ++k) {
        if (!placed.empty()) {
            const PlacedGlyph& glyph = placed[static_cast<size_t>(k)];
            rt->SetTransform(CellTransform(grid, k, glyph.fit));
            rt->DrawTextLayout(D2D1::Point2F(0.0f, 0.0f), glyph.layout.Get(), white.Get(),
                               D2D1_DRAW_TEXT_OPTIONS_NONE);
            continue;
        }
        // x' = -x + 2 * centre: reflects the cell onto itself.
        const float x = static_cast<float>((k % grid.columns) * grid.cellSize);
        const float y = static_cast<float>((k / grid.columns) * grid.cellSize);
        rt->SetTransform(D2D1::Matrix3x2F(-1.0f, 0.0f, 0.0f, 1.0f, (x + cell * 0.5f) * 2.0f, 0.0f));
        uint16_t units[2];
        const int32_t length = Utf16OfCodepoint(grid.glyphs.codepoints[k], units);
        const WCHAR text[2] = {static_cast<WCHAR>(units[0]), static_cast<WCHAR>(units[1])};
        const D2D1_RECT_F box = D2D1::RectF(x, y, x + cell, y + cell);
        rt->DrawText(text, static_cast<UINT32>(length), format, box, white.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE,
                     DWRITE_MEASURING_MODE_NATURAL);
    }
    rt->SetTransform(D2D1::IdentityMatrix());
    CHECK_HR_AS(LOG_ATLAS_END_DRAW, rt->EndDraw());
    return true;
}

// The blue byte of each pixel, row by row: white on black, premultiplied, it equals the coverage.
bool ReadCoverage(IWICBitmap* bitmap, UINT width, UINT height, std::vector<uint8_t>& coverage)
{
    const WICRect all = { 0, 0, static_cast<INT>(width), static_cast<INT>(height) };
    ComPtr<IWICBitmapLock> lock;
    UINT stride = 0;
    UINT size = 0;
    BYTE* data = nullptr;
    CHECK_HR_AS(LOG_ATLAS_WIC_LOCK_FAILED, bitmap->Lock(&all, WICBitmapLockRead, &lock));
    CHECK_HR_AS(LOG_ATLAS_WIC_LOCK_FAILED, lock->GetStride(&stride));
    CHECK_HR_AS(LOG_ATLAS_WIC_LOCK_FAILED, lock->GetDataPointer(&size, &data));
    if (!data) {
        Log(LOG_ATLAS_WIC_LOCK_FAILED);
        return false;
    }
    coverage.assign(static_cast<size_t>(width) * height, 0);
    for (UINT row = 0; row < height; ++row) {
        const BYTE* src = data + static_cast<size_t>(row) * stride;
        uint8_t* dst = coverage.data() + static_cast<size_t>(row) * width;
        for (UINT col = 0; col < width; ++col)
            dst[col] = src[col * 4];
    }
    return true;
}

// The grid's glyphs drawn into a bitmap, as one coverage byte per pixel, and the font family used.
bool DrawCoverage(const GlyphGrid& grid, IDWriteFontFallback* fallback, std::vector<uint8_t>& coverage,
                  const wchar_t*& family)
{
    Canvas canvas;
    if (!CreateCanvas(grid.width, grid.height, canvas))
        return false;
    GlyphFonts fonts;
    if (!CreateGlyphFormat(static_cast<float>(grid.cellSize) * kGlyphFontShare, fonts))
        return false;
    Log(LOG_ATLAS_FONT, fonts.family);
    family = fonts.family;
    std::vector<PlacedGlyph> placed;
    if (grid.glyphs.custom) {
        if (!UseFontFallback(fonts, fallback))
            Log(LOG_ATLAS_NO_FALLBACK);
        if (!PlaceCustomGlyphs(fonts, grid, placed))
            return false;
    }
    if (!DrawMirroredGlyphs(canvas.target.Get(), fonts.format.Get(), grid, placed))
        return false;
    return ReadCoverage(canvas.bitmap.Get(), grid.width, grid.height, coverage);
}

// An R8 texture with every mip level: level 0 from `coverage`, the smaller ones generated from it.
bool UploadWithMips(ID3D11Device* device, ID3D11DeviceContext* ctx, const std::vector<uint8_t>& coverage,
                    UINT width, UINT height, ComPtr<ID3D11Texture2D>& texture,
                    ComPtr<ID3D11ShaderResourceView>& view)
{
    // GENERATE_MIPS needs the render-target binding.
    const CD3D11_TEXTURE2D_DESC td(DXGI_FORMAT_R8_UNORM, width, height, /*arraySize*/ 1, /*mipLevels: all*/ 0,
                                   D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, D3D11_USAGE_DEFAULT,
                                   /*cpuAccessFlags*/ 0, /*sampleCount*/ 1, /*sampleQuality*/ 0,
                                   D3D11_RESOURCE_MISC_GENERATE_MIPS);
    ComPtr<ID3D11Texture2D> tex;
    CHECK_HR_AS(LOG_ATLAS_CREATE_TEXTURE, device->CreateTexture2D(&td, nullptr, &tex));
    ctx->UpdateSubresource(tex.Get(), 0, nullptr, coverage.data(), width, 0);

    ComPtr<ID3D11ShaderResourceView> srv;
    CHECK_HR_AS(LOG_ATLAS_CREATE_VIEW, device->CreateShaderResourceView(tex.Get(), nullptr, &srv));
    ctx->GenerateMips(srv.Get());

    texture = tex;
    view = srv;
    return true;
}

// The mip levels of `texture` (an R8 atlas of width x height) that have ink rectangles, as the
// device holds them, through one staging texture per level. False when one cannot be read (logged).
bool ReadLevels(ID3D11Device* device, ID3D11DeviceContext* ctx, ID3D11Texture2D* texture, UINT width, UINT height,
                std::vector<CoverageLevel>& levels)
{
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    levels.clear();
    DeviceLossNote loss; // a lost device shows at the renderer's next frame
    for (UINT level = 0; level < desc.MipLevels && level < UINT(kInkLevels); ++level) {
        const UINT w = width >> level ? width >> level : 1;
        const UINT h = height >> level ? height >> level : 1;
        const CD3D11_TEXTURE2D_DESC sd = StagingDesc(DXGI_FORMAT_R8_UNORM, w, h);
        ComPtr<ID3D11Texture2D> staging;
        CHECK_HR_AS(LOG_ATLAS_INK_STAGING, device->CreateTexture2D(&sd, nullptr, &staging));
        CoverageLevel read = {w, h, {}};
        if (!ReadBackTexture(ctx, texture, level, staging.Get(), 1, read.texels, loss))
            return false;
        levels.push_back(std::move(read));
    }
    return true;
}

// The cells' ink rectangles as a structured buffer of float4 and its view for the vertex shader.
bool UploadInk(ID3D11Device* device, const std::vector<InkRect>& ink, ComPtr<ID3D11ShaderResourceView>& view)
{
    static_assert(sizeof(InkRect) == 16, "an ink rectangle is the shader's float4");
    const CD3D11_BUFFER_DESC bd(static_cast<UINT>(ink.size() * sizeof(InkRect)), D3D11_BIND_SHADER_RESOURCE,
                                D3D11_USAGE_IMMUTABLE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, sizeof(InkRect));
    const D3D11_SUBRESOURCE_DATA data = {ink.data(), 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    CHECK_HR_AS(LOG_ATLAS_INK_BUFFER, device->CreateBuffer(&bd, &data, &buffer));
    D3D11_SHADER_RESOURCE_VIEW_DESC vd = {};
    vd.Format = DXGI_FORMAT_UNKNOWN;
    vd.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    vd.Buffer.FirstElement = 0;
    vd.Buffer.NumElements = static_cast<UINT>(ink.size());
    CHECK_HR_AS(LOG_ATLAS_INK_BUFFER, device->CreateShaderResourceView(buffer.Get(), &vd, &view));
    return true;
}

// The ink rectangles of the grid's cells, measured from the device's levels of `texture`; the view
// stays null (whole cells) when they cannot be measured or uploaded.
void MeasureInkOf(ID3D11Device* device, ID3D11DeviceContext* ctx, ID3D11Texture2D* texture, int32_t columns,
                  int32_t rows, std::vector<InkRect>& ink, ComPtr<ID3D11ShaderResourceView>& view)
{
    std::vector<CoverageLevel> levels;
    ink.clear();
    view.Reset();
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    if (!ReadLevels(device, ctx, texture, desc.Width, desc.Height, levels)) {
        Log(LOG_ATLAS_INK_WHOLE_CELLS);
        return;
    }
    ink = InkRectsOfCells(levels, columns, rows);
    if (!UploadInk(device, ink, view))
        Log(LOG_ATLAS_INK_WHOLE_CELLS);
}

// The coverage this process drew last, for the system's font fallback, and the grid and font it
// was drawn for.
struct DrawnCoverage {
    bool held = false;
    GlyphList glyphs;
    int32_t cellSize = 0;
    int32_t columns = 0;
    const wchar_t* family = nullptr; // an entry of the glyph fonts' list
    std::vector<uint8_t> coverage;
};
DrawnCoverage g_drawn;
int32_t g_coverageDraws = 0;

bool IsDrawnCoverageOf(const GlyphGrid& grid)
{
    return g_drawn.held && g_drawn.cellSize == grid.cellSize && g_drawn.columns == grid.columns &&
           SameGlyphs(g_drawn.glyphs, grid.glyphs);
}

// The grid's coverage: the kept one when it was drawn for this grid (its font logged as a drawing
// logs it), else drawn now and, with the system's fallback, kept in place of the one before.
// A caller's own fallback is drawn with every time.
const std::vector<uint8_t>* CoverageOf(const GlyphGrid& grid, IDWriteFontFallback* fallback,
                                       std::vector<uint8_t>& drawn)
{
    if (!fallback && IsDrawnCoverageOf(grid)) {
        Log(LOG_ATLAS_FONT, g_drawn.family);
        return &g_drawn.coverage;
    }
    const wchar_t* family = nullptr;
    ++g_coverageDraws;
    if (!DrawCoverage(grid, fallback, drawn, family))
        return nullptr;
    if (fallback)
        return &drawn;
    g_drawn.held = false;
    g_drawn.glyphs = grid.glyphs;
    g_drawn.cellSize = grid.cellSize;
    g_drawn.columns = grid.columns;
    g_drawn.family = family;
    g_drawn.coverage.swap(drawn);
    g_drawn.held = true;
    return &g_drawn.coverage;
}

} // namespace

int32_t GlyphCoverageDraws()
{
    return g_coverageDraws;
}

void ForgetGlyphCoverageForTests()
{
    g_drawn = DrawnCoverage();
}

bool GlyphAtlas::Build(ID3D11Device* device, ID3D11DeviceContext* ctx, int32_t newEncoding,
                       const GlyphList& newGlyphs, int32_t cellSize, int32_t columns, IDWriteFontFallback* fallback)
{
    // The glyphs as given, then only those some font can draw, in the grid they need.
    const GlyphGrid given = LayOutGrid(newGlyphs, cellSize, columns);
    const GlyphGrid grid =
        LayOutGrid(DrawableGlyphs(given.glyphs, static_cast<float>(given.cellSize), fallback), cellSize, columns);
    std::vector<uint8_t> drawn;
    const std::vector<uint8_t>* coverage = CoverageOf(grid, fallback, drawn);
    if (!coverage)
        return false;
    ComPtr<ID3D11Texture2D> tex;
    ComPtr<ID3D11ShaderResourceView> srv;
    if (!UploadWithMips(device, ctx, *coverage, grid.width, grid.height, tex, srv))
        return false;

    texture = tex;
    view = srv;
    inkView.Reset();
    ink.clear();
    inkMeasured = false;
    cellSize = grid.cellSize;
    cols = grid.columns;
    rows = grid.rows;
    glyphCount = grid.glyphs.count;
    encoding = newEncoding;
    glyphs = grid.glyphs;
    asked = newGlyphs;
    Log(LOG_ATLAS_BUILT, grid.width, grid.height, glyphCount, cols, rows);
    return true;
}

bool GlyphAtlas::BuildFor(ID3D11Device* device, ID3D11DeviceContext* ctx, const Settings& settings)
{
    GFGlyphCleaning dropped = {};
    const GlyphList list = GlyphListOf(settings, &dropped);
    const std::string customLine = CustomGlyphsLine(settings.encoding, list, dropped);
    if (!customLine.empty())
        LogLine(customLine);
    return Build(device, ctx, settings.encoding, list, kAtlasCellSize, kAtlasColumns);
}

bool GlyphAtlas::MeasureInk(ID3D11Device* device, ID3D11DeviceContext* ctx)
{
    if (!inkMeasured && texture) {
        inkMeasured = true; // once, whether it works or not
        MeasureInkOf(device, ctx, texture.Get(), cols, rows, ink, inkView);
    }
    return inkView != nullptr;
}

void GlyphAtlas::ReleaseTexture()
{
    texture.Reset();
    view.Reset();
    inkView.Reset();
    inkMeasured = false;
}
