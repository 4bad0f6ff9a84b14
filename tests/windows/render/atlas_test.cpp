// atlas_test.cpp - GlyphAtlas::Build on a real Direct3D 11 device: the grid of every glyph set,
// which cells hold ink, the mip chain, mirrored glyphs, and failed builds that leave the atlas alone;
// custom sets: sized by their glyphs, characters outside the BMP, characters from a fallback font,
// characters no font can draw left out, wide glyphs fitted inside their cells; and the renderer
// with a custom set: its log lines, its rebuilds, the same picture for the same seed and the
// default picture when nothing is usable.
//
// Rasterising glyphs is slow under Wine, so each glyph set is built once for the whole suite.
#include <d2d1.h>
#include <d3d11.h>
#include <dwrite_2.h>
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

#include "com_environment.h"
#include "d3d_test_device.h"
#include "log_file.h"
#include "render/glyph_atlas.h"
#include "render/gpu_readback.h"
#include "render/renderer.h"
#include "renderer_probe.h"

using Microsoft::WRL::ComPtr;

namespace {

const int kCell = 72;
const int kColumns = 16;

// The atlas's lines as the file stores them: the font the bench gives, and a built grid of `rows`
// rows of cells holding `glyphs` glyphs.
std::string FontLine()
{
    return FormatLogText(LOG_ATLAS_FONT, L"MS Gothic") + "\r\n";
}

std::string BuiltLine(int glyphs, int rows)
{
    return FormatLogText(LOG_ATLAS_BUILT, 1152u, static_cast<unsigned>(kCell * rows), glyphs, kColumns, rows) + "\r\n";
}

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
        haveDevice_ = CreateTestDevice(device_, ctx_);
    }

    static void TearDownTestSuite()
    {
        built_.clear();
        ctx_.Reset();
        device_.Reset();
    }

    void SetUp() override { ASSERT_TRUE(haveDevice_) << "no Direct3D 11 device"; }

    // The atlas of `encoding` at 72-pixel cells in 16 columns, built on first use.
    static const BuiltAtlas& Built(int32_t encoding)
    {
        auto found = built_.find(encoding);
        if (found != built_.end())
            return found->second;
        BuiltAtlas& b = built_[encoding];
        Settings s;
        s.encoding = encoding;
        b = BuildFor(encoding, GlyphListOf(s, nullptr));
        return b;
    }

    static BuiltAtlas BuildFor(int32_t encoding, const GlyphList& glyphs, IDWriteFontFallback* fallback = nullptr)
    {
        BuiltAtlas b;
        const long start = LogSize();
        b.ok = b.atlas.Build(device_.Get(), ctx_.Get(), encoding, glyphs, kCell, kColumns, fallback);
        b.log = LogSince(start);
        return b;
    }

    // One mip level of the atlas texture, through a staging copy on the device it was made on
    // (the suite's, unless given).
    static Image ReadLevel(const GlyphAtlas& atlas, UINT level, ID3D11Device* device = device_.Get(),
                           ID3D11DeviceContext* ctx = ctx_.Get())
    {
        Image img;
        D3D11_TEXTURE2D_DESC desc;
        atlas.texture->GetDesc(&desc);
        img.width = static_cast<int>(std::max(1u, desc.Width >> level));
        img.height = static_cast<int>(std::max(1u, desc.Height >> level));

        const CD3D11_TEXTURE2D_DESC sd = StagingDesc(desc.Format, img.width, img.height);
        ComPtr<ID3D11Texture2D> staging;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&sd, nullptr, &staging));
        if (!staging)
            return img;
        DeviceLossNote loss;
        EXPECT_TRUE(ReadBackTexture(ctx, atlas.texture.Get(), level, staging.Get(), 1, img.pixels, loss));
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
// strip, with the atlas's size and font (or `family`): how a reader expects them to look.
Image DrawUnmirrored(const std::vector<std::wstring>& glyphs, const wchar_t* family = L"MS Gothic")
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
    EXPECT_HRESULT_SUCCEEDED(dwrite->CreateTextFormat(family, nullptr, DWRITE_FONT_WEIGHT_NORMAL,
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
        rt->DrawText(glyphs[i].c_str(), static_cast<UINT32>(glyphs[i].size()), format.Get(),
                     D2D1::RectF(x, 0, x + kCell, kCell), white.Get());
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
        EXPECT_FALSE(atlas.glyphs.custom);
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

        EXPECT_EQ(b.log, FontLine() + BuiltLine(c.glyphs, c.rows));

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
    std::vector<std::wstring> glyphs;
    for (const MirrorCase& c : cases)
        glyphs.push_back(std::wstring(1, c.glyph));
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

// A glyph set is drawn once per process: a second device (a second monitor's renderer) gets the
// same coverage uploaded and the same log lines, without drawing; another set, another grid or a
// caller's own fallback is drawn, and only the set drawn last is kept.
TEST_F(AtlasTest, EachGlyphSetIsDrawnOnceAndUploadedToEveryDevice)
{
    ComPtr<ID3D11Device> second;
    ComPtr<ID3D11DeviceContext> secondCtx;
    ASSERT_TRUE(CreateTestDevice(second, secondCtx));
    Settings hexadecimal, dna;
    hexadecimal.encoding = 2;
    dna.encoding = 4;
    const GlyphList hexGlyphs = GlyphListOf(hexadecimal, nullptr), dnaGlyphs = GlyphListOf(dna, nullptr);

    GlyphAtlas hex;
    ASSERT_TRUE(hex.Build(device_.Get(), ctx_.Get(), 2, hexGlyphs, kCell, kColumns)); // drawn or kept
    const int32_t draws = GlyphCoverageDraws();

    const BuiltAtlas drawn = BuildFor(4, dnaGlyphs);
    ASSERT_TRUE(drawn.ok) << drawn.log;
    EXPECT_EQ(GlyphCoverageDraws(), draws + 1);

    GlyphAtlas uploaded;
    long start = LogSize();
    ASSERT_TRUE(uploaded.Build(second.Get(), secondCtx.Get(), 4, dnaGlyphs, kCell, kColumns));
    EXPECT_EQ(LogSince(start), drawn.log);
    EXPECT_EQ(GlyphCoverageDraws(), draws + 1) << "the set was drawn again";
    for (UINT level : {0u, 3u}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Image mine = ReadLevel(uploaded, level, second.Get(), secondCtx.Get());
        ASSERT_FALSE(mine.pixels.empty());
        EXPECT_TRUE(mine.pixels == ReadLevel(drawn.atlas, level).pixels);
    }

    const struct {
        const char* what;
        int32_t encoding;
        const GlyphList* glyphs;
        int32_t cellSize, columns;
    } others[] = {
        {"another set", 2, &hexGlyphs, kCell, kColumns},
        {"the set drawn before it, no longer kept", 4, &dnaGlyphs, kCell, kColumns},
        {"smaller cells", 4, &dnaGlyphs, kCell / 2, kColumns},
        {"another number of columns", 4, &dnaGlyphs, kCell / 2, 2},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        const int32_t before = GlyphCoverageDraws();
        GlyphAtlas atlas;
        ASSERT_TRUE(atlas.Build(second.Get(), secondCtx.Get(), other.encoding, *other.glyphs, other.cellSize,
                                other.columns));
        EXPECT_EQ(GlyphCoverageDraws(), before + 1);
    }

    // A fallback of the caller's own is drawn with each time.
    ComPtr<IDWriteFactory2> dwrite;
    ASSERT_HRESULT_SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                                                 reinterpret_cast<IUnknown**>(dwrite.GetAddressOf())));
    ComPtr<IDWriteFontFallback> fallback;
    ASSERT_HRESULT_SUCCEEDED(dwrite->GetSystemFontFallback(&fallback));
    for (int round = 0; round < 2; ++round) {
        const int32_t before = GlyphCoverageDraws();
        GlyphAtlas atlas;
        ASSERT_TRUE(atlas.Build(second.Get(), secondCtx.Get(), 2, hexGlyphs, kCell / 2, 2, fallback.Get()));
        EXPECT_EQ(GlyphCoverageDraws(), before + 1) << "round " << round;
    }
}

// The log of a failed build without its font line: the failed step's one line.
std::string FailureLines(std::string log)
{
    const std::string font = FontLine();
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
    Settings binary;
    binary.encoding = 1;
    const GlyphList binaryGlyphs = GlyphListOf(binary, nullptr);
    EXPECT_FALSE(fresh.Build(device_.Get(), ctx_.Get(), 1, binaryGlyphs, 1, 20000));
    std::string log = LogSince(start);
    const std::string failure = FailureLines(log);
    const std::string failedSteps[] = {LOG_ATLAS_D2D_TARGET_FAILED, LOG_ATLAS_END_DRAW, LOG_ATLAS_CREATE_TEXTURE};
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << log;
    const std::vector<std::vector<std::string>> failed = LogLineFields(failure, LOG_ERROR_HRESULT);
    ASSERT_EQ(failed.size(), 1u) << log;
    EXPECT_NE(std::find(std::begin(failedSteps), std::end(failedSteps), failed[0][1]), std::end(failedSteps)) << log;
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
    EXPECT_FALSE(atlas.Build(device_.Get(), ctx_.Get(), 1, binaryGlyphs, 1, 20000));
    log = LogSince(start);
    EXPECT_EQ(FailureLines(log), failure) << log;
    EXPECT_EQ(atlas.view.Get(), b.atlas.view.Get());
    EXPECT_EQ(atlas.texture.Get(), b.atlas.texture.Get());
    EXPECT_EQ(atlas.cols, 16);
    EXPECT_EQ(atlas.rows, 10);
    EXPECT_EQ(atlas.glyphCount, 152);
    EXPECT_EQ(atlas.encoding, 5);
}

// ---------------------------------------------------------------------------------------------
// Custom glyph sets

Settings CustomSettings(const std::wstring& typed)
{
    Settings s;
    s.encoding = GF_ENCODING_CUSTOM;
    for (size_t i = 0; i < typed.size() && i + 1 < GF_CUSTOM_GLYPHS_UNITS; ++i)
        s.customGlyphs[i] = static_cast<uint16_t>(typed[i]);
    return s;
}

// The smallest box holding every pixel above `threshold`, inclusive; right < left when none does.
struct InkBounds {
    int left, top, right, bottom;
};

InkBounds BoundsOf(const Image& img, uint8_t threshold = 0)
{
    InkBounds b = {img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y) > threshold) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// The image moved by whole pixels so that its ink box is centred; what moves out is lost.
Image Centred(const Image& img)
{
    const InkBounds b = BoundsOf(img);
    Image out = img;
    if (b.right < b.left)
        return out;
    const int dx = (img.width - 1 - b.right - b.left) / 2, dy = (img.height - 1 - b.bottom - b.top) / 2;
    std::fill(out.pixels.begin(), out.pixels.end(), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sx < img.width && sy >= 0 && sy < img.height)
                out.pixels[static_cast<size_t>(y) * img.width + x] = img.At(sx, sy);
        }
    return out;
}

// A font fallback that Wine honours (its system fallback maps none of these): Hebrew, the per-mille
// signs and the emoticons from DejaVu Sans, which the glyph font (MS Gothic, IPAGothic here) lacks.
ComPtr<IDWriteFontFallback> DejaVuFallback()
{
    ComPtr<IDWriteFactory2> dwrite;
    ComPtr<IDWriteFontFallbackBuilder> builder;
    ComPtr<IDWriteFontFallback> fallback;
    EXPECT_HRESULT_SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                                                 reinterpret_cast<IUnknown**>(dwrite.GetAddressOf())));
    if (!dwrite)
        return fallback;
    EXPECT_HRESULT_SUCCEEDED(dwrite->CreateFontFallbackBuilder(&builder));
    if (!builder)
        return fallback;
    const DWRITE_UNICODE_RANGE ranges[] = {{0x0590, 0x05FF}, {0x2030, 0x2031}, {0x1F600, 0x1F64F}};
    const WCHAR* families[] = {L"DejaVu Sans"};
    EXPECT_HRESULT_SUCCEEDED(builder->AddMapping(ranges, 3, families, 1, nullptr, nullptr, nullptr, 1.0f));
    EXPECT_HRESULT_SUCCEEDED(builder->CreateFontFallback(&fallback));
    return fallback;
}

const int kMargin = kCell / 16; // glyph_fit.h: kGlyphMarginFraction

TEST_F(AtlasTest, CustomSetIsSizedByItsGlyphsEachCentredInItsCell)
{
    // 257 characters the bench's glyph font draws (hiragana, katakana, half-width katakana, full-width
    // Latin): one beyond the most.
    std::wstring kana;
    for (const wchar_t* range : {L"\u3041\u3093", L"\u30A1\u30F6", L"\uFF66\uFF9D", L"\uFF21\uFF3A", L"\uFF41\uFF5A"})
        for (wchar_t c = range[0]; c <= range[1]; ++c)
            kana += c;
    kana.resize(257);
    struct SizeCase {
        const char* what;
        std::wstring typed;
        int32_t glyphs;
        int32_t rows;
    };
    const SizeCase cases[] = {
        {"Greek", L"\u0391\u0392\u0393\u0394\u03B1\u03B2\u03B3\u03B4", 8, 1},
        {"one row and one", L"ABCDEFGHIJKLMNOPQ", 17, 2},
        {"the most: 16 full rows", kana, 256, 16},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltAtlas b = BuildFor(GF_ENCODING_CUSTOM, GlyphListOf(CustomSettings(c.typed), nullptr));
        ASSERT_TRUE(b.ok) << b.log;
        const GlyphAtlas& atlas = b.atlas;
        EXPECT_TRUE(atlas.glyphs.custom);
        EXPECT_EQ(atlas.encoding, GF_ENCODING_CUSTOM);
        EXPECT_EQ(atlas.glyphCount, c.glyphs);
        ASSERT_EQ(atlas.rows, c.rows);
        D3D11_TEXTURE2D_DESC desc;
        atlas.texture->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 1152u);
        EXPECT_EQ(desc.Height, static_cast<UINT>(72 * c.rows));
        EXPECT_EQ(desc.MipLevels, 11u);
        EXPECT_EQ(b.log, FontLine() + BuiltLine(c.glyphs, c.rows));

        const Image level0 = ReadLevel(atlas, 0);
        for (int k = 0; k < kColumns * c.rows; ++k) {
            const Image cell = CellOf(level0, k);
            if (k >= c.glyphs) {
                EXPECT_EQ(InkOf(cell), 0) << "cell " << k << " should be empty";
                continue;
            }
            EXPECT_GT(InkOf(cell), 20) << "cell " << k << " should hold a glyph";
            const InkBounds ink = BoundsOf(cell);
            EXPECT_NEAR((ink.left + ink.right) * 0.5, (kCell - 1) * 0.5, 1.5) << "cell " << k;
            EXPECT_NEAR((ink.top + ink.bottom) * 0.5, (kCell - 1) * 0.5, 1.5) << "cell " << k;
        }
    }
}

// Cell by cell against the glyph drawn plainly, mirrored, both centred by their ink: a character
// outside the BMP from the glyph font, and two the glyph font lacks from the fallback's font.
TEST_F(AtlasTest, CharactersOutsideTheBmpAndFromTheFallbackFontAreTheReadersGlyphs)
{
    const ComPtr<IDWriteFontFallback> fallback = DejaVuFallback();
    ASSERT_TRUE(fallback);
    const BuiltAtlas b = BuildFor(GF_ENCODING_CUSTOM, GlyphListOf(CustomSettings(L"\U00020B9F\u05D0\U0001F600"), nullptr),
                                  fallback.Get());
    ASSERT_TRUE(b.ok) << b.log;
    ASSERT_EQ(b.atlas.glyphCount, 3);
    const Image level0 = ReadLevel(b.atlas, 0);

    const Image gothic = DrawUnmirrored({L"\U00020B9F"});
    const Image dejaVu = DrawUnmirrored({L"\u05D0", L"\U0001F600"}, L"DejaVu Sans");
    const Image plain[] = {CellOf(gothic, 0, 1), CellOf(dejaVu, 0, 2), CellOf(dejaVu, 1, 2)};
    const char* const names[] = {"U+20B9F from MS Gothic", "alef from DejaVu Sans", "U+1F600 from DejaVu Sans"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_GT(InkOf(plain[k]), 20);
        const Image cell = Centred(CellOf(level0, k));
        EXPECT_GT(ShiftedCorrelation(cell, Centred(MirroredLeftRight(plain[k]))), 0.95);
    }
}

// Characters that neither the glyph font nor the fallback can draw are left out with one line
// naming them, the others keep their order; with none left the atlas is the Matrix set's. What was
// asked for is kept, so that the same text typed again rebuilds nothing.
TEST_F(AtlasTest, CharactersNoFontCanDrawAreLeftOutWithOneLogLine)
{
    const ComPtr<IDWriteFontFallback> dejaVu = DejaVuFallback();
    ASSERT_TRUE(dejaVu);
    struct Case {
        const char* what;
        std::wstring typed;
        bool withDejaVu;
        std::vector<int32_t> kept;
        std::string fontless; // the code points of the log line
    };
    const Case cases[] = {
        {"unassigned code points", L"A\u0378B\u2FE0", false, {'A', 'B'}, "U+0378 U+2FE0"},
        {"alef without a fallback", L"\u05D0A", false, {'A'}, "U+05D0"},
        {"alef from the fallback", L"\u05D0A\u0378", true, {0x05D0, 'A'}, "U+0378"},
        {"all drawable", L"AB", false, {'A', 'B'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GlyphList asked = GlyphListOf(CustomSettings(c.typed), nullptr);
        const BuiltAtlas b = BuildFor(GF_ENCODING_CUSTOM, asked, c.withDejaVu ? dejaVu.Get() : nullptr);
        ASSERT_TRUE(b.ok) << b.log;
        const int32_t n = static_cast<int32_t>(c.kept.size());
        EXPECT_EQ(std::vector<int32_t>(b.atlas.glyphs.codepoints, b.atlas.glyphs.codepoints + b.atlas.glyphs.count),
                  c.kept);
        EXPECT_EQ(b.atlas.glyphCount, n);
        EXPECT_TRUE(b.atlas.glyphs.custom);
        EXPECT_TRUE(SameGlyphs(b.atlas.asked, asked));
        const int32_t dropped = asked.count - n;
        const std::string noFont =
            dropped ? FormatLogText(LOG_CUSTOM_GLYPHS_NO_FONT, dropped, c.fontless.c_str()) + "\r\n" : "";
        EXPECT_EQ(b.log, noFont + FontLine() + BuiltLine(n, 1));
        const Image level0 = ReadLevel(b.atlas, 0);
        for (int k = 0; k < n; ++k)
            EXPECT_GT(InkOf(CellOf(level0, k)), 20) << "cell " << k;
    }

    const BuiltAtlas none = BuildFor(GF_ENCODING_CUSTOM, GlyphListOf(CustomSettings(L"\u0378\u0379"), nullptr));
    ASSERT_TRUE(none.ok) << none.log;
    EXPECT_FALSE(none.atlas.glyphs.custom);
    EXPECT_EQ(none.atlas.glyphCount, 66);
    EXPECT_TRUE(SameGlyphs(none.atlas.glyphs, Built(0).atlas.glyphs));
    EXPECT_EQ(none.log, FormatLogText(LOG_CUSTOM_GLYPHS_NO_FONT, 2, "U+0378 U+0379") + "\r\n" +
                            LOG_CUSTOM_GLYPHS_NONE_USABLE "\r\n" + FontLine() + BuiltLine(66, 5));
}

// The per-mille sign of DejaVu Sans is about 97 pixels wide at the atlas's size: shrunk to the
// cell's room, whole, and nothing of it reaches the margins its neighbours keep.
TEST_F(AtlasTest, WideGlyphIsShrunkIntoItsCellAndLeavesItsNeighboursAlone)
{
    const ComPtr<IDWriteFontFallback> fallback = DejaVuFallback();
    ASSERT_TRUE(fallback);
    const BuiltAtlas b =
        BuildFor(GF_ENCODING_CUSTOM, GlyphListOf(CustomSettings(L"-\u2031_"), nullptr), fallback.Get());
    ASSERT_TRUE(b.ok) << b.log;
    const Image level0 = ReadLevel(b.atlas, 0);

    // Drawn plainly in the middle of three cells, it reaches into both neighbours.
    const Image plainStrip = DrawUnmirrored({L" ", L"\u2031", L" "}, L"DejaVu Sans");
    const InkBounds plain = BoundsOf(plainStrip, 64);
    ASSERT_LT(plain.left, kCell);
    ASSERT_GE(plain.right, 2 * kCell);

    const InkBounds wide = BoundsOf(CellOf(level0, 1), 64);
    const int room = kCell - 2 * kMargin;
    EXPECT_GE(wide.left, kMargin - 1);
    EXPECT_LE(wide.right, kCell - kMargin);
    EXPECT_GE(wide.right - wide.left + 1, room - 3); // as wide as the room: shrunk, not cut
    const double plainAspect = double(plain.bottom - plain.top + 1) / (plain.right - plain.left + 1);
    const double aspect = double(wide.bottom - wide.top + 1) / (wide.right - wide.left + 1);
    EXPECT_NEAR(aspect, plainAspect, 0.08);

    // The neighbours' margins facing it hold no ink at all.
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kMargin; ++x) {
            ASSERT_EQ(level0.At(kCell - 1 - x, y), 0) << "cell 0 at " << x << "," << y;
            ASSERT_EQ(level0.At(2 * kCell + x, y), 0) << "cell 2 at " << x << "," << y;
        }
}

// The renderer with a custom set: 160 x 90 pixels, seed 42, 40 frames.
const float kStep = 1.0f / 60.0f;

std::vector<uint8_t> RenderedPicture(const Settings& settings, std::string* log = nullptr)
{
    const long start = LogSize();
    Renderer r;
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(r.InitHeadless(160, 90, settings, 42));
    for (int n = 0; n < 40 && r.IsReady(); ++n)
        EXPECT_TRUE(r.Frame(kStep));
    if (r.IsReady())
        pixels = Pixels(r);
    r.Shutdown();
    if (log)
        *log = LogSince(start);
    return pixels;
}

TEST(CustomRain, SameSeedAndCharactersGiveTheSamePicture)
{
    const Settings greek = CustomSettings(L"\u0391\u0392\u0393\u0394 \u03B1\u03B2\u03B3\u03B4\u0391");
    std::string log;
    const std::vector<uint8_t> first = RenderedPicture(greek, &log);
    ASSERT_EQ(first.size(), 160u * 90u * 4u);
    const std::string dropped = FormatLogText(LOG_CUSTOM_GLYPHS_DROPPED, 8,
                                              "1 " LOG_CUSTOM_GLYPHS_WHITESPACE ", 1 " LOG_CUSTOM_GLYPHS_REPEAT);
    EXPECT_NE(log.find(dropped + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(BuiltLine(8, 1)), std::string::npos) << log;
    EXPECT_TRUE(RenderedPicture(greek) == first);
    EXPECT_FALSE(RenderedPicture(Settings()) == first); // the Greek glyphs show
}

TEST(CustomRain, NothingUsableGivesExactlyTheDefaultPicture)
{
    const std::vector<uint8_t> defaults = RenderedPicture(Settings());
    ASSERT_EQ(defaults.size(), 160u * 90u * 4u);
    for (const wchar_t* typed : {L"", L" \t\u200B\r\n"}) {
        std::string log;
        EXPECT_TRUE(RenderedPicture(CustomSettings(typed), &log) == defaults);
        EXPECT_NE(log.find(LOG_CUSTOM_GLYPHS_NONE_USABLE "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(BuiltLine(66, 5)), std::string::npos) << log;
    }
    // Characters that no font can draw leave nothing usable either.
    std::string log;
    EXPECT_TRUE(RenderedPicture(CustomSettings(L"\u0378 \u2FE0"), &log) == defaults);
    EXPECT_NE(log.find(FormatLogText(LOG_CUSTOM_GLYPHS_NO_FONT, 2, "U+0378 U+2FE0") + "\r\n" +
                       LOG_CUSTOM_GLYPHS_NONE_USABLE "\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(BuiltLine(66, 5)), std::string::npos) << log;
}

// Another cleaned set rebuilds the atlas and the rain takes its count; the same set typed another
// way rebuilds nothing.
TEST(CustomRain, AnotherCleanedSetRebuildsTheAtlasAndTheRainFollows)
{
    Renderer r;
    ASSERT_TRUE(r.InitHeadless(160, 90, CustomSettings(L"ab"), 42));
    EXPECT_EQ(r.Atlas().glyphCount, 2);

    long start = LogSize();
    r.ApplySettings(CustomSettings(L"a b b"));
    EXPECT_EQ(LogSince(start), "");

    // A character no font draws is left out once; the same text again rebuilds nothing.
    r.ApplySettings(CustomSettings(L"a\u0378b"));
    EXPECT_EQ(r.Atlas().glyphCount, 2);
    start = LogSize();
    r.ApplySettings(CustomSettings(L"a \u0378 b"));
    EXPECT_EQ(LogSince(start), "");

    start = LogSize();
    r.ApplySettings(CustomSettings(L"abc d\u200B"));
    const std::string dropped = FormatLogText(LOG_CUSTOM_GLYPHS_DROPPED, 4,
                                              "1 " LOG_CUSTOM_GLYPHS_WHITESPACE ", 1 " LOG_CUSTOM_GLYPHS_INVISIBLE);
    EXPECT_EQ(LogSince(start), dropped + "\r\n" + FontLine() + BuiltLine(4, 1));
    EXPECT_EQ(r.Atlas().glyphCount, 4);
    for (int n = 0; n < 30; ++n)
        ASSERT_TRUE(r.Frame(kStep));
    const std::vector<GFGlyphInstance> records = RainRecords(r);
    ASSERT_FALSE(records.empty());
    float highest = 0.0f;
    for (const GFGlyphInstance& g : records)
        highest = std::max(highest, g.cell);
    EXPECT_EQ(highest, 3.0f); // every glyph in use, none beyond

    start = LogSize();
    Settings matrix;
    r.ApplySettings(matrix);
    EXPECT_EQ(LogSince(start), FontLine() + BuiltLine(66, 5));
    EXPECT_EQ(r.Atlas().glyphCount, 66);
    r.Shutdown();
}

} // namespace
