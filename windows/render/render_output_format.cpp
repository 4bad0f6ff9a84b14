// render_output_format.cpp - the output's format and encoding for the monitors the window covers,
// decided at the first creation and again whenever the displays change, and the switch of the swap
// chain's buffers to a new format.
#include "render_output.h"

#include <dxgi1_6.h>

#include "display_white_level.h"
#include "dxgi_outputs.h"
#include "log/log.h"
#include "render_seams.h"

bool RenderOutput::DisplaysChanged()
{
    // A stale factory says the monitors changed.
    if (!headless_ && factoryWasCurrent_ && !factory_->IsCurrent()) {
        factoryWasCurrent_ = false;
        displaysChanged_ = true;
    }
    return displaysChanged_;
}

void RenderOutput::RenewFactory()
{
    if (ComPtr<IDXGIFactory2> fresh = ProcessDxgiFactory()) {
        factory_ = fresh;
        factoryWasCurrent_ = true;
    }
}

void RenderOutput::ChooseFormat(bool hdrSetting)
{
    CoveredMonitor monitors[kMaxCoveredMonitors];
    const int count = CoveredMonitors(monitors);
    const OutputChoice choice = ChooseOutput(hdrSetting, monitors, count);
    swapFormat_ = DXGI_FORMAT_B8G8R8A8_UNORM;
    outputEncoding_ = OutputEncoding();
    if (choice.hdr) {
        swapFormat_ = DXGI_FORMAT_R16G16B16A16_FLOAT;
        ChooseHdrEncoding(choice.peakNits);
    }
}

// The FP16 chain shows the picture at the user's SDR white (that of the monitor holding most of
// the window), highlights up to the dimmest covered display's peak.
void RenderOutput::ChooseHdrEncoding(float maxLuminance)
{
    float white = 0.0f;
    if (!QuerySdrWhiteNits(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), white)) {
        white = kDefaultSdrWhiteNits;
        Log(LOG_OUTPUT_SDR_WHITE_UNAVAILABLE, white);
    }
    outputEncoding_ = MakeHdrOutputEncoding(white, maxLuminance);
    Log(LOG_OUTPUT_SDR_WHITE, outputEncoding_.whiteScale * kScRgbNits, outputEncoding_.peak * kScRgbNits);
}

// Every output whose desktop rectangle meets the window's client area, with its advanced-colour
// state and peak (describeMonitor of render_seams.h).
int RenderOutput::CoveredMonitors(CoveredMonitor (&monitors)[kMaxCoveredMonitors])
{
    RECT client = {};
    GetClientRect(window_, &client);
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (client.right <= client.left || client.bottom <= client.top) {
        client.right = client.left + 1; // a zero-size window still sits on a monitor
        client.bottom = client.top + 1;
    }
    int count = 0;
    ForEachOutput(factory_.Get(), [&](UINT, IDXGIOutput* output) {
        DXGI_OUTPUT_DESC desc = {};
        RECT shared;
        if (FAILED(output->GetDesc(&desc)) || !IntersectRect(&shared, &desc.DesktopCoordinates, &client))
            return true;
        monitors[count++] = g_renderSeams.describeMonitor(output);
        return count < kMaxCoveredMonitors;
    });
    return count;
}

// Where the system offers it; any failure keeps the current colour space silently.
void RenderOutput::SetSwapColourSpace()
{
    const DXGI_COLOR_SPACE_TYPE space = swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT
                                            ? DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709
                                            : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    ComPtr<IDXGISwapChain3> swap3;
    UINT support = 0;
    if (SUCCEEDED(swap_.As(&swap3)) && SUCCEEDED(swap3->CheckColorSpaceSupport(space, &support)) &&
        (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT))
        swap3->SetColorSpace1(space);
}

bool RenderOutput::FollowOutput(bool hdrSetting)
{
    displaysChanged_ = false;
    if (!factoryWasCurrent_)
        RenewFactory();
    const DXGI_FORMAT previous = swapFormat_;
    const OutputEncoding previousEncoding = outputEncoding_;
    ChooseFormat(hdrSetting);
    if (swapFormat_ != previous)
        return SwitchFormat(previous, previousEncoding);
    return true;
}

// ResizeBuffers succeeds only while nothing but the swap chain holds its buffers. When it refuses
// the new format the picture goes on in the old one.
bool RenderOutput::SwitchFormat(DXGI_FORMAT previous, const OutputEncoding& previousEncoding)
{
    backRTV_.Reset();
    ctx_->OMSetRenderTargets(0, nullptr, nullptr);
    const HRESULT hr = g_renderSeams.resizeBuffers(swap_.Get(), width_, height_, swapFormat_);
    NoteLoss(hr, "ResizeBuffers");
    if (LossPending())
        return true; // the rebuild makes the chain in the new format
    if (SucceededOrLog(hr, "ResizeBuffers")) {
        SetSwapColourSpace();
        Log(swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT ? LOG_OUTPUT_HDR_ON : LOG_OUTPUT_SDR);
    } else {
        // Asked again in the old format, so that the buffers are surely the ones drawn for.
        swapFormat_ = previous;
        outputEncoding_ = previousEncoding;
        SUCCEEDED_OR_LOG(swap_->ResizeBuffers(0, width_, height_, swapFormat_, 0));
    }
    if (CreateBackBufferView())
        return true;
    NoteLossAfterFailure("ResizeBuffers");
    return LossPending();
}
