// clock_block.cpp - the clock block's picture (see clock_block.h): one DirectWrite layout of every
// line, measured, scaled to fit, drawn into a WIC bitmap and kept as an R8 texture.
//
// The layout is measured in a box far wider than any picture, then narrowed to the block's own
// width, so that centred lines centre in the block. The picture holds the layout's box and all of
// its ink (accents and descenders may reach past the box) and a pixel to spare on every side.
#include "clock_block.h"

#include <algorithm>
#include <cmath>

#include "common/system_libraries.h"
#include "device_objects.h"
#include "log/log.h"

namespace {

const wchar_t kClockFontFamily[] = L"Segoe UI";
constexpr DWRITE_FONT_WEIGHT kClockFontWeight = DWRITE_FONT_WEIGHT_SEMI_LIGHT;
// The box the lines are first measured in: wider than any picture, so no line wraps.
constexpr float kMeasuringWidth = 65536.0f;
constexpr float kSpareInk = 1.0f;

} // namespace

bool ClockBlock::CreateFactories()
{
    if (dwrite_ && d2d_ && wic_)
        return true;
    CHECK_HR_AS(LOG_CLOCK_DWRITE_FAILED,
                system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                              reinterpret_cast<IUnknown**>(dwrite_.ReleaseAndGetAddressOf())));
    CHECK_HR_AS(LOG_CLOCK_D2D_FACTORY_FAILED,
                system32::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                            reinterpret_cast<void**>(d2d_.ReleaseAndGetAddressOf())));
    CHECK_HR_AS(LOG_CLOCK_WIC_FACTORY_FAILED, CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                                               IID_PPV_ARGS(wic_.ReleaseAndGetAddressOf())));
    return true;
}

bool ClockBlock::LayOut(const ClockBlockText& text, uint32_t roomWidth, uint32_t roomHeight,
                        ComPtr<IDWriteTextLayout>& layout, D2D1_POINT_2F& origin, uint32_t& width, uint32_t& height)
{
    const float large = static_cast<float>(roomHeight) * kClockTimeShare;
    const float small = large * kClockSmallLineScale;
    ComPtr<IDWriteTextFormat> format;
    CHECK_HR_AS(LOG_CLOCK_TEXT_FORMAT_FAILED,
                dwrite_->CreateTextFormat(kClockFontFamily, nullptr, kClockFontWeight, DWRITE_FONT_STYLE_NORMAL,
                                          DWRITE_FONT_STRETCH_NORMAL, small, L"", &format));
    // These setters fail only for values outside their enums.
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    CHECK_HR_AS(LOG_CLOCK_TEXT_LAYOUT_FAILED,
                dwrite_->CreateTextLayout(text.lines.c_str(), static_cast<UINT32>(text.lines.size()), format.Get(),
                                          kMeasuringWidth, kMeasuringWidth, &layout));
    const DWRITE_TEXT_RANGE all = {0, static_cast<UINT32>(text.lines.size())};
    const DWRITE_TEXT_RANGE first = {0, text.largeUnits};
    const auto setSizes = [&](float scale) {
        layout->SetFontSize(small * scale, all);
        if (text.largeUnits > 0)
            layout->SetFontSize(large * scale, first);
    };
    setSizes(1.0f);
    DWRITE_TEXT_METRICS metrics = {};
    CHECK_HR_AS(LOG_CLOCK_TEXT_LAYOUT_FAILED, layout->GetMetrics(&metrics));
    const float widest = static_cast<float>(roomWidth) * kClockWidthShare;
    if (metrics.width > widest && metrics.width > 0.0f) {
        setSizes(widest / metrics.width);
        CHECK_HR_AS(LOG_CLOCK_TEXT_LAYOUT_FAILED, layout->GetMetrics(&metrics));
    }
    const float boxWidth = std::ceil(metrics.width);
    const float boxHeight = std::ceil(metrics.height);
    layout->SetMaxWidth(boxWidth);
    layout->SetMaxHeight(boxHeight);

    // Overhangs are how far the ink reaches beyond the box, each side outwards (negative: inside).
    DWRITE_OVERHANG_METRICS ink = {};
    SUCCEEDED_OR_LOG(layout->GetOverhangMetrics(&ink));
    const float left = std::floor(std::min(0.0f, -ink.left)) - kSpareInk;
    const float top = std::floor(std::min(0.0f, -ink.top)) - kSpareInk;
    const float right = std::ceil(std::max(boxWidth, boxWidth + ink.right)) + kSpareInk;
    const float bottom = std::ceil(std::max(boxHeight, boxHeight + ink.bottom)) + kSpareInk;
    origin = D2D1::Point2F(-left, -top);
    width = static_cast<uint32_t>(right - left);
    height = static_cast<uint32_t>(bottom - top);
    return true;
}

bool ClockBlock::Draw(IDWriteTextLayout* layout, D2D1_POINT_2F origin, uint32_t width, uint32_t height)
{
    ComPtr<IWICBitmap> bitmap;
    CHECK_HR_AS(LOG_CLOCK_WIC_BITMAP_FAILED,
                wic_->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap));
    const D2D1_RENDER_TARGET_PROPERTIES rtp = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1RenderTarget> target;
    CHECK_HR_AS(LOG_CLOCK_D2D_TARGET_FAILED, d2d_->CreateWicBitmapRenderTarget(bitmap.Get(), &rtp, &target));
    // Grey-scale antialiasing: the coverage is one value a pixel, drawn in any colour later.
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    target->BeginDraw();
    target->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f));
    ComPtr<ID2D1SolidColorBrush> white;
    if (SUCCEEDED_OR_LOG(target->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &white)))
        target->DrawTextLayout(origin, layout, white.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
    CHECK_HR_AS(LOG_CLOCK_END_DRAW, target->EndDraw());
    if (!white)
        return false;

    // The blue byte of each pixel: white on black, premultiplied, it equals the coverage.
    const WICRect all = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    ComPtr<IWICBitmapLock> lock;
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    CHECK_HR_AS(LOG_CLOCK_WIC_LOCK_FAILED, bitmap->Lock(&all, WICBitmapLockRead, &lock));
    CHECK_HR_AS(LOG_CLOCK_WIC_LOCK_FAILED, lock->GetStride(&stride));
    CHECK_HR_AS(LOG_CLOCK_WIC_LOCK_FAILED, lock->GetDataPointer(&size, &data));
    if (!data || size < static_cast<UINT>(stride) * (height - 1) + width * 4) {
        Log(LOG_CLOCK_WIC_LOCK_FAILED);
        return false;
    }
    coverage_.resize(static_cast<size_t>(width) * height);
    for (uint32_t row = 0; row < height; ++row) {
        const BYTE* src = data + static_cast<size_t>(row) * stride;
        uint8_t* dst = coverage_.data() + static_cast<size_t>(row) * width;
        for (uint32_t col = 0; col < width; ++col)
            dst[col] = src[col * 4];
    }
    return true;
}

bool ClockBlock::Upload(ID3D11Device* device, uint32_t width, uint32_t height)
{
    const CD3D11_TEXTURE2D_DESC td(DXGI_FORMAT_R8_UNORM, width, height, /*arraySize*/ 1, /*mipLevels*/ 1,
                                   D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_IMMUTABLE);
    const D3D11_SUBRESOURCE_DATA initial = {coverage_.data(), width, 0};
    ComPtr<ID3D11Texture2D> texture;
    CHECK_HR_AS(LOG_CLOCK_CREATE_TEXTURE, device->CreateTexture2D(&td, &initial, &texture));
    ComPtr<ID3D11ShaderResourceView> view;
    CHECK_HR_AS(LOG_CLOCK_CREATE_VIEW, device->CreateShaderResourceView(texture.Get(), nullptr, &view));
    texture_ = texture;
    view_ = view;
    width_ = width;
    height_ = height;
    return true;
}

bool ClockBlock::Show(ID3D11Device* device, const ClockBlockText& text, uint32_t roomWidth, uint32_t roomHeight)
{
    if (tried_ && text == shownText_ && roomWidth == shownRoomWidth_ && roomHeight == shownRoomHeight_) {
        // The same picture: only a lost device's texture is made again, from the bytes kept.
        if (!view_ && !coverage_.empty() && width_ > 0)
            Upload(device, width_, height_);
        return view_ != nullptr;
    }
    tried_ = true;
    shownText_ = text;
    shownRoomWidth_ = roomWidth;
    shownRoomHeight_ = roomHeight;
    ReleaseAll(static_cast<ClockBlockDeviceObjects&>(*this));
    coverage_.clear();
    width_ = height_ = 0;
    if (text.lines.empty() || roomWidth == 0 || roomHeight == 0)
        return false;

    ComPtr<IDWriteTextLayout> layout;
    D2D1_POINT_2F origin = {};
    uint32_t width = 0, height = 0;
    ++layouts_;
    if (!CreateFactories() || !LayOut(text, roomWidth, roomHeight, layout, origin, width, height) ||
        !Draw(layout.Get(), origin, width, height) || !Upload(device, width, height)) {
        coverage_.clear();
        Log(LOG_CLOCK_UNAVAILABLE);
        return false;
    }
    return true;
}

void ClockBlock::ReleaseTexture()
{
    ReleaseAll(static_cast<ClockBlockDeviceObjects&>(*this));
}

void ClockBlock::Release()
{
    ReleaseTexture();
    wic_.Reset();
    d2d_.Reset();
    dwrite_.Reset();
    coverage_ = std::vector<uint8_t>();
    shownText_ = ClockBlockText();
    shownRoomWidth_ = shownRoomHeight_ = 0;
    tried_ = false;
    width_ = height_ = 0;
}
