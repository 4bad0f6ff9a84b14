// atlas_test.cpp - GlyphAtlas::Build on a real Direct3D 11 device: the grid of every glyph set,
// which cells hold ink, the mip chain, mirrored glyphs, and failed builds that leave the atlas alone.
//
// Rasterising glyphs is slow under Wine, so each glyph set is built once for the whole suite.
#include <d2d1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "d3d_test_device.h"
#include "log_file.h"
#include "render/glyph_atlas.h"
#include "render/gpu_readback.h"

using Microsoft::WRL::ComPtr;

namespace {

const int kCell = 72;
const int kColumns = 16;

// A single-channel picture, one byte per pixel, rows `width` apart.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct BuiltAtlas {
    GlyphAtlas atlas;
    bool ok = false;
    std::string log; // the lines the build wrote
};

class AtlasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        haveDevice_ = CreateTestDevice(device_, ctx_);
    }

    static void TearDownTestSuite()
    {
        built_.clear();
        ctx_.Reset();
        device_.Reset();
        CoUninitialize();
    }

    void SetUp() override { ASSERT_TRUE(haveDevice_) << "no Direct3D 11 device"; }

    // The atlas of `encoding` at 72-pixel cells in 16 columns, built on first use.
    static const BuiltAtlas& Built(int32_t encoding)
    {
        auto found = built_.find(encoding);
        if (found != built_.end())
            return found->second;
        BuiltAtlas& b = built_[encoding];
        const long start = LogSize();
        b.ok = b.atlas.Build(device_.Get(), ctx_.Get(), encoding, kCell, kColumns);
        b.log = LogSince(start);
        return b;
    }

    // One mip level of the atlas texture, through a staging copy.
    static Image ReadLevel(const GlyphAtlas& atlas, UINT level)
    {
        Image img;
        D3D11_TEXTURE2D_DESC desc;
        atlas.texture->GetDesc(&desc);
        img.width = static_cast<int>(std::max(1u, desc.Width >> level));
        img.height = static_cast<int>(std::max(1u, desc.Height >> level));

        const CD3D11_TEXTURE2D_DESC sd = StagingDesc(desc.Format, img.width, img.height);
        ComPtr<ID3D11Texture2D> staging;
        EXPECT_HRESULT_SUCCEEDED(device_->CreateTexture2D(&sd, nullptr, &staging));
        if (!staging)
            return img;
        EXPECT_TRUE(ReadBackTexture(ctx_.Get(), atlas.texture.Get(), level, staging.Get(), 1, img.pixels));
        return img;
    }

    static bool haveDevice_;
    static ComPtr<ID3D11Device> device_;
    static ComPtr<ID3D11DeviceContext> ctx_;
    static std::map<int32_t, BuiltAtlas> built_;
};

bool AtlasTest::haveDevice_ = false;
ComPtr<ID3D11Device> AtlasTest::device_;
ComPtr<ID3D11DeviceContext> AtlasTest::ctx_;
std::map<int32_t, BuiltAtlas> AtlasTest::built_;

// Cell k of a level-0 atlas image (or of any strip of 72-pixel cells) as its own image.
Image CellOf(const Image& strip, int k, int columns = kColumns)
{
    Image cell;
    cell.width = cell.height = kCell;
    cell.pixels.resize(kCell * kCell);
    const int x0 = (k % columns) * kCell, y0 = (k / columns) * kCell;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x)
            cell.pixels[y * kCell + x] = strip.At(x0 + x, y0 + y);
    return cell;
}

// Pixels of clear ink (above a quarter coverage).
int InkOf(const Image& img)
{
    int ink = 0;
    for (uint8_t p : img.pixels)
        ink += p > 64;
    return ink;
}

Image MirroredLeftRight(const Image& img)
{
    Image out = img;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.pixels[static_cast<size_t>(y) * img.width + x] = img.At(img.width - 1 - x, y);
    return out;
}

// Pearson correlation of a and b, with b moved by (dx, dy); pixels moved in from outside are 0.
double Correlation(const Image& a, const Image& b, int dx, int dy)
{
    const double n = static_cast<double>(a.pixels.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const int bx = x - dx, by = y - dy;
            const double p = a.At(x, y);
            const double q = (bx >= 0 && bx < b.width && by >= 0 && by < b.height) ? b.At(bx, by) : 0.0;
            sa += p;
            sb += q;
            saa += p * p;
            sbb += q * q;
            sab += p * q;
        }
    const double cov = sab - sa * sb / n;
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return (va > 0 && vb > 0) ? cov / std::sqrt(va * vb) : 0.0;
}

// The best correlation over shifts of up to 2 pixels: the rasteriser may place a transformed
// glyph a pixel away from an untransformed one, which matters for strokes a few pixels wide.
double ShiftedCorrelation(const Image& a, const Image& b)
{
    double best = -1.0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            best = std::max(best, Correlation(a, b, dx, dy));
    return best;
}

// The glyphs drawn the ordinary way (not mirrored), each centred in its own 72-pixel cell of one
// strip, with the atlas's font and size: how a reader expects them to look.
Image DrawUnmirrored(const std::wstring& glyphs)
{
    Image img;
    const UINT width = static_cast<UINT>(kCell * glyphs.size());
    ComPtr<IWICImagingFactory> wic;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<ID2D1RenderTarget> rt;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<IDWriteTextFormat> format;
    ComPtr<ID2D1SolidColorBrush> white;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_PPV_ARGS(&wic)));
    if (!wic)
        return img;
    EXPECT_HRESULT_SUCCEEDED(wic->CreateBitmap(width, kCell, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                               &bitmap));
    EXPECT_HRESULT_SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d.GetAddressOf()));
    if (!bitmap || !d2d)
        return img;
    const D2D1_RENDER_TARGET_PROPERTIES rtp = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    EXPECT_HRESULT_SUCCEEDED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), &rtp, &rt));
    EXPECT_HRESULT_SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                 reinterpret_cast<IUnknown**>(dwrite.GetAddressOf())));
    if (!rt || !dwrite)
        return img;
    EXPECT_HRESULT_SUCCEEDED(dwrite->CreateTextFormat(L"MS Gothic", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                      kCell * 0.82f, L"", &format));
    if (!format)
        return img;
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    rt->BeginDraw();
    rt->Clear(D2D1::ColorF(0, 0, 0, 1));
    rt->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const float x = static_cast<float>(i * kCell);
        rt->DrawText(&glyphs[i], 1, format.Get(), D2D1::RectF(x, 0, x + kCell, kCell), white.Get());
    }
    EXPECT_HRESULT_SUCCEEDED(rt->EndDraw());

    const WICRect all = { 0, 0, static_cast<INT>(width), kCell };
    ComPtr<IWICBitmapLock> lock;
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    EXPECT_HRESULT_SUCCEEDED(bitmap->Lock(&all, WICBitmapLockRead, &lock));
    if (!lock || FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&size, &data)))
        return img;
    img.width = static_cast<int>(width);
    img.height = kCell;
    img.pixels.resize(static_cast<size_t>(width) * kCell);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < img.width; ++x)
            img.pixels[static_cast<size_t>(y) * width + x] = data[y * stride + x * 4];
    return img;
}

// ---------------------------------------------------------------------------------------------

TEST_F(AtlasTest, EveryGlyphSetFillsItsCellsAndLeavesTheRestEmpty)
{
    struct SetCase {
        int32_t encoding;
        int32_t glyphs;
        int32_t rows;
    };
    const SetCase cases[] = {
        { 0, 66, 5 },   // Matrix
        { 1, 2, 1 },    // Binary: 14 empty cells
        { 2, 16, 1 },   // Hexadecimal: one full row
        { 3, 10, 1 },   // Decimal
        { 4, 4, 1 },    // DNA
        { 5, 152, 10 }, // Unicode katakana: the last 8 cells empty
        { 9, 66, 5 },   // anything else is Matrix, but the encoding is kept as given
        { -1, 66, 5 },
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE("encoding " + std::to_string(c.encoding));
        const BuiltAtlas& b = Built(c.encoding);
        ASSERT_TRUE(b.ok) << b.log;
        const GlyphAtlas& atlas = b.atlas;
        EXPECT_EQ(atlas.encoding, c.encoding);
        EXPECT_EQ(atlas.glyphCount, c.glyphs);
        EXPECT_EQ(atlas.cols, kColumns);
        EXPECT_EQ(atlas.rows, c.rows);
        ASSERT_TRUE(atlas.texture && atlas.view);

        D3D11_TEXTURE2D_DESC desc;
        atlas.texture->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 1152u);
        EXPECT_EQ(desc.Height, static_cast<UINT>(72 * c.rows));
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R8_UNORM);
        EXPECT_EQ(desc.MipLevels, 11u); // the full chain: 1152 -> 1

        char built[96];
        snprintf(built, sizeof built, "atlas: using font 'MS Gothic'\r\natlas built: 1152x%d  %d glyphs  (16x%d cells)\r\n",
                 72 * c.rows, c.glyphs, c.rows);
        EXPECT_EQ(b.log, built);

        const Image level0 = ReadLevel(atlas, 0);
        ASSERT_EQ(level0.pixels.size(), static_cast<size_t>(1152 * 72 * c.rows));
        for (int k = 0; k < kColumns * c.rows; ++k) {
            const int ink = InkOf(CellOf(level0, k));
            if (k < c.glyphs)
                EXPECT_GT(ink, 20) << "cell " << k << " should hold a glyph";
            else
                EXPECT_EQ(ink, 0) << "cell " << k << " should be empty";
        }
    }
}

TEST_F(AtlasTest, MipLevelsAreAveragesOfLevelZero)
{
    const BuiltAtlas& b = Built(0);
    ASSERT_TRUE(b.ok) << b.log;
    const Image level0 = ReadLevel(b.atlas, 0);
    const Image level1 = ReadLevel(b.atlas, 1);
    ASSERT_EQ(level1.width, 576);
    ASSERT_EQ(level1.height, 180);
    // Each texel of level 1 is the mean of its 2x2 block of level 0, give or take the filter.
    int off = 0;
    double sum0 = 0, sum1 = 0;
    for (int y = 0; y < level1.height; ++y)
        for (int x = 0; x < level1.width; ++x) {
            const int mean = (level0.At(2 * x, 2 * y) + level0.At(2 * x + 1, 2 * y) + level0.At(2 * x, 2 * y + 1) +
                              level0.At(2 * x + 1, 2 * y + 1) + 2) / 4;
            off += std::abs(mean - level1.At(x, y)) > 2;
            sum1 += level1.At(x, y);
        }
    for (uint8_t p : level0.pixels)
        sum0 += p;
    EXPECT_GT(sum1, 0.0);
    EXPECT_NEAR(sum1 * 4.0 / sum0, 1.0, 0.02);
    EXPECT_LT(off, level1.width * level1.height / 100);
}

// An atlas cell must be the reader's glyph reflected left to right.
TEST_F(AtlasTest, GlyphsAreMirroredCopiesOfOrdinaryText)
{
    struct MirrorCase {
        int32_t encoding;
        int cell;
        wchar_t glyph;
    };
    const MirrorCase cases[] = {
        { 2, 15, L'F' },  // Hexadecimal "F"
        { 0, 0, 0xFF66 }, // half-width katakana "wo"
        { 5, 1, 0x30A2 }, // full-width katakana "a"
        { 4, 1, L'C' },   // DNA "C"
    };
    std::wstring glyphs;
    for (const MirrorCase& c : cases)
        glyphs += c.glyph;
    const Image plainStrip = DrawUnmirrored(glyphs);
    ASSERT_EQ(plainStrip.width, static_cast<int>(kCell * glyphs.size()));

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const MirrorCase& c = cases[i];
        SCOPED_TRACE("encoding " + std::to_string(c.encoding) + " cell " + std::to_string(c.cell));
        const BuiltAtlas& b = Built(c.encoding);
        ASSERT_TRUE(b.ok) << b.log;
        const Image cell = CellOf(ReadLevel(b.atlas, 0), c.cell);
        const Image plain = CellOf(plainStrip, static_cast<int>(i), static_cast<int>(glyphs.size()));
        ASSERT_GT(InkOf(plain), 20);

        const double asMirror = ShiftedCorrelation(cell, MirroredLeftRight(plain));
        const double asPlain = ShiftedCorrelation(cell, plain);
        EXPECT_GT(asMirror, 0.98);
        EXPECT_LT(asPlain, 0.9);
    }
}

// The log of a failed build without its font line: the failed step's one line.
std::string FailureLines(std::string log)
{
    const std::string font = "atlas: using font 'MS Gothic'\r\n";
    if (log.compare(0, font.size(), font) == 0)
        log.erase(0, font.size());
    return log;
}

// A grid 20000 cells wide is beyond what Direct2D and Direct3D accept: the build fails part way,
// logs the failed step once and changes nothing.
TEST_F(AtlasTest, FailedBuildLeavesTheAtlasAsItWas)
{
    GlyphAtlas fresh;
    long start = LogSize();
    EXPECT_FALSE(fresh.Build(device_.Get(), ctx_.Get(), 1, 1, 20000));
    std::string log = LogSince(start);
    const std::string failure = FailureLines(log);
    const char* const failedSteps[] = { "  <- atlas: D2D RT failed\r\n", "  <- atlas EndDraw\r\n",
                                        "  <- atlas CreateTexture2D\r\n" };
    EXPECT_EQ(failure.compare(0, 9, "ERROR hr="), 0) << log;
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << log;
    EXPECT_TRUE(std::any_of(std::begin(failedSteps), std::end(failedSteps), [&](const char* step) {
        return failure.find(step) != std::string::npos;
    })) << log;
    EXPECT_FALSE(fresh.texture);
    EXPECT_FALSE(fresh.view);
    EXPECT_EQ(fresh.cols, 16);
    EXPECT_EQ(fresh.rows, 1);
    EXPECT_EQ(fresh.glyphCount, 1);
    EXPECT_EQ(fresh.encoding, -1);

    const BuiltAtlas& b = Built(5);
    ASSERT_TRUE(b.ok) << b.log;
    GlyphAtlas atlas = b.atlas;
    start = LogSize();
    EXPECT_FALSE(atlas.Build(device_.Get(), ctx_.Get(), 1, 1, 20000));
    log = LogSince(start);
    EXPECT_EQ(FailureLines(log), failure) << log;
    EXPECT_EQ(atlas.view.Get(), b.atlas.view.Get());
    EXPECT_EQ(atlas.texture.Get(), b.atlas.texture.Get());
    EXPECT_EQ(atlas.cols, 16);
    EXPECT_EQ(atlas.rows, 10);
    EXPECT_EQ(atlas.glyphCount, 152);
    EXPECT_EQ(atlas.encoding, 5);
}

} // namespace
