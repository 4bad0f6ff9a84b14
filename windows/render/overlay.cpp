// overlay.cpp - the frame-rate overlay (see overlay.h).
//
// The target bitmap wraps the swap chain's buffer (or the headless picture) for one call only: a
// buffer reference kept past the frame would make ResizeBuffers fail.
#include "overlay.h"

#include <cwchar>

#include "device_objects.h"
#include "log/log.h"
#include "system_libraries.h"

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

// Each failed step writes its LogHr line; the caller then reports the missing overlay and carries
// on without it.
bool Overlay::Create(ID3D11Device* device)
{
    D2D1_FACTORY_OPTIONS options;
    options.debugLevel = D2D1_DEBUG_LEVEL_NONE;
    CHECK_HR(system32::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                         reinterpret_cast<void**>(objects_.d2dFactory.ReleaseAndGetAddressOf())));

    ComPtr<IDXGIDevice> dxgiDevice;
    CHECK_HR(device->QueryInterface(IID_PPV_ARGS(&dxgiDevice)));

    objects_.d2dDevice.Reset();
    CHECK_HR(objects_.d2dFactory->CreateDevice(dxgiDevice.Get(), &objects_.d2dDevice));

    objects_.d2dContext.Reset();
    CHECK_HR(objects_.d2dDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &objects_.d2dContext));

    CHECK_HR(system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                           reinterpret_cast<IUnknown**>(objects_.dwriteFactory.ReleaseAndGetAddressOf())));

    objects_.textFormat.Reset();
    CHECK_HR(objects_.dwriteFactory->CreateTextFormat(L"Consolas", nullptr, static_cast<DWRITE_FONT_WEIGHT>(600),
                                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 18.0f,
                                                      L"", &objects_.textFormat));

    // One brush for both draws; its colour is set before each.
    objects_.brush.Reset();
    CHECK_HR(objects_.d2dContext->CreateSolidColorBrush(&kTextColour, nullptr, &objects_.brush));
    return true;
}

void Overlay::Release()
{
    ReleaseAll(objects_);
}

void Overlay::Draw(RenderOutput& output, double framesPerSecond)
{
    ID2D1DeviceContext* context = objects_.d2dContext.Get();
    ID2D1SolidColorBrush* brush = objects_.brush.Get();
    if (!context || !brush)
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
    if (!SUCCEEDED_OR_LOG(context->CreateBitmapFromDxgiSurface(surface.Get(), &bp, &target)))
        return;

    wchar_t text[64];
    const int length = swprintf(text, 64, L"%.0f FPS", framesPerSecond);
    if (length > 0) {
        IDWriteTextFormat* format = objects_.textFormat.Get();
        context->SetTarget(target.Get());
        context->BeginDraw();

        brush->SetColor(kShadowColour);
        context->DrawText(text, static_cast<UINT32>(length), format, kShadowBox, brush, D2D1_DRAW_TEXT_OPTIONS_NONE,
                          DWRITE_MEASURING_MODE_NATURAL);
        brush->SetColor(TextColour(output.Encoding()));
        context->DrawText(text, static_cast<UINT32>(length), format, kTextBox, brush, D2D1_DRAW_TEXT_OPTIONS_NONE,
                          DWRITE_MEASURING_MODE_NATURAL);

        // A failed EndDraw only loses this frame's text.
        context->EndDraw();
        context->SetTarget(nullptr);
    }
    // target and surface are released here, before the frame presents.
}
