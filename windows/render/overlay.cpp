// overlay.cpp - the frame-rate overlay (see overlay.h).
//
// The target bitmap wraps the swap chain's buffer (or the headless picture) for one call only: a
// buffer reference kept past the frame would make ResizeBuffers fail.
#include "overlay.h"

#include <cwchar>

#include "common/system_libraries.h"
#include "device_objects.h"
#include "log/log.h"

namespace {

const D2D1_COLOR_F kTextColour = { 0.62f, 1.0f, 0.72f, 1.0f };
const D2D1_COLOR_F kShadowColour = { 0.0f, 0.0f, 0.0f, 0.6f };
const D2D1_RECT_F kShadowBox = { 13.0f, 9.0f, 260.0f, 42.0f };
const D2D1_RECT_F kTextBox = { 12.0f, 8.0f, 260.0f, 42.0f };

// An FP16 scRGB target takes linear light with 1.0 at 80 nits: there the text is converted like the
// picture, so it shows at the user's SDR white as it does on an 8-bit chain.
D2D1_COLOR_F TextColour(const OutputEncoding& encoding)
{
    if (!(encoding.whiteScale > 0.0f))
        return kTextColour;
    float rgb[3] = {kTextColour.r, kTextColour.g, kTextColour.b};
    EncodeOutputColour(encoding, rgb);
    return {rgb[0], rgb[1], rgb[2], kTextColour.a};
}

} // namespace

// Once per device: a failure is not worth a new try (and a new log line) every frame.
bool Overlay::MadeFor(ID3D11Device* device)
{
    if (tried_)
        return d2dCtx_ && fpsBrush_;
    tried_ = true;
    if (Create(device))
        return true;
    Log(LOG_RENDERER_NO_OVERLAY);
    return false;
}

// Each failed step writes its LogHr line; MadeFor then reports the missing overlay and the frames
// go on without it.
bool Overlay::Create(ID3D11Device* device)
{
    device_ = device;
    D2D1_FACTORY_OPTIONS options;
    options.debugLevel = D2D1_DEBUG_LEVEL_NONE;
    CHECK_HR(system32::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                         reinterpret_cast<void**>(d2dFactory_.ReleaseAndGetAddressOf())));

    ComPtr<IDXGIDevice> dxgiDevice;
    CHECK_HR(device_.As(&dxgiDevice));

    d2dDevice_.Reset();
    CHECK_HR(d2dFactory_->CreateDevice(dxgiDevice.Get(), &d2dDevice_));

    d2dCtx_.Reset();
    CHECK_HR(d2dDevice_->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &d2dCtx_));

    CHECK_HR(system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                           reinterpret_cast<IUnknown**>(dwFactory_.ReleaseAndGetAddressOf())));

    fpsFormat_.Reset();
    CHECK_HR(dwFactory_->CreateTextFormat(L"Consolas", nullptr, static_cast<DWRITE_FONT_WEIGHT>(600),
                                          DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 18.0f, L"",
                                          &fpsFormat_));

    // One brush for both draws; its colour is set before each.
    fpsBrush_.Reset();
    CHECK_HR(d2dCtx_->CreateSolidColorBrush(&kTextColour, nullptr, &fpsBrush_));
    return true;
}

void Overlay::Release()
{
    ReleaseAll(static_cast<OverlayDeviceObjects&>(*this));
    tried_ = false;
}

void Overlay::Draw(RenderOutput& output, double framesPerSecond)
{
    if (!MadeFor(output.Device()))
        return;

    // The surface of the picture this frame ends in.
    const ComPtr<IDXGISurface> surface = output.FinalSurface();
    if (!surface)
        return;

    // 96 DPI: one device-independent pixel is one pixel.
    D2D1_BITMAP_PROPERTIES1 bp;
    bp.pixelFormat.format = output.Format();
    bp.pixelFormat.alphaMode = D2D1_ALPHA_MODE_IGNORE;
    bp.dpiX = 96.0f;
    bp.dpiY = 96.0f;
    bp.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
    bp.colorContext = nullptr;
    ComPtr<ID2D1Bitmap1> target;
    if (!SUCCEEDED_OR_LOG(d2dCtx_->CreateBitmapFromDxgiSurface(surface.Get(), &bp, &target)))
        return;

    wchar_t text[64];
    const int length = swprintf(text, 64, L"%.0f FPS", framesPerSecond);
    if (length > 0) {
        d2dCtx_->SetTarget(target.Get());
        d2dCtx_->BeginDraw();

        fpsBrush_->SetColor(kShadowColour);
        d2dCtx_->DrawText(text, static_cast<UINT32>(length), fpsFormat_.Get(), kShadowBox, fpsBrush_.Get(),
                          D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
        fpsBrush_->SetColor(TextColour(output.Encoding()));
        d2dCtx_->DrawText(text, static_cast<UINT32>(length), fpsFormat_.Get(), kTextBox, fpsBrush_.Get(),
                          D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);

        // A failed EndDraw only loses this frame's text.
        d2dCtx_->EndDraw();
        d2dCtx_->SetTarget(nullptr);
    }
    // target and surface are released here, before the frame presents.
}
