// renderer_resize.cpp - following the window's size: the swap chain's buffers are resized in
// place, the back-buffer view and the scene and bloom targets are made again at the new size, and
// the rain learns the new aspect. Following the monitors: the buffers are remade in the format
// the covered monitors call for, the rain untouched.
//
// A device lost meanwhile is rebuilt at the new size (renderer_device_loss.cpp).
#include "renderer.h"

#include "log/log.h"
#include "render_targets.h"

void Renderer::Resize(uint32_t width, uint32_t height)
{
    if (!swap_)
        return; // headless
    // Compared as passed: after a failed resize only a different size tries again.
    if (width == width_ && height == height_)
        return;
    width_ = DrawingSize(width);
    height_ = DrawingSize(height);

    // ResizeBuffers succeeds only while nothing but the swap chain holds its buffers.
    backRTV_.Reset();
    ctx_->OMSetRenderTargets(0, nullptr, nullptr);

    if (!ResizeSwapChainTargets() || (DeviceLossPending() && !RecoverFromDeviceLoss())) {
        ready_ = false;
        return;
    }
    // Ready again only with a simulation and a device: not after Shutdown or a device given up.
    ready_ = sim_ != nullptr && !deviceLost_;
    if (sim_)
        FollowAspect();
}

// False on a failure other than a lost device; a device lost on the way is left noted for the
// caller, whose rebuild makes everything at the new size.
bool Renderer::ResizeSwapChainTargets()
{
    const HRESULT hr = DeviceCallResult(swap_->ResizeBuffers(0, width_, height_, DXGI_FORMAT_UNKNOWN, 0));
    NoteDeviceLoss(hr, "ResizeBuffers");
    if (DeviceLossPending())
        return true;
    if (!SucceededOrLog(hr, "ResizeBuffers"))
        return false;
    if (CreateBackBufferView() && CreateBloomTargets(width_, height_))
        return true;
    Log("Resize: render-target recreation failed");
    NoteDeviceLossAfterFailure("Resize");
    return DeviceLossPending();
}

bool Renderer::FollowOutput()
{
    outputStale_ = false;
    if (!factoryWasCurrent_)
        RenewFactory();
    const DXGI_FORMAT previous = swapFormat_;
    const OutputEncoding previousEncoding = outputEncoding_;
    ChooseSwapFormat();
    if (swapFormat_ != previous)
        return SwitchSwapFormat(previous, previousEncoding);
    SetOutputEncoding(outputEncoding_); // the SDR white level may have changed
    return true;
}

// ResizeBuffers succeeds only while nothing but the swap chain holds its buffers. When it refuses
// the new format the picture goes on in the old one.
bool Renderer::SwitchSwapFormat(DXGI_FORMAT previous, const OutputEncoding& previousEncoding)
{
    backRTV_.Reset();
    ctx_->OMSetRenderTargets(0, nullptr, nullptr);
    const HRESULT hr = DeviceCallResult(swap_->ResizeBuffers(0, width_, height_, swapFormat_, 0));
    NoteDeviceLoss(hr, "ResizeBuffers");
    if (DeviceLossPending())
        return true; // the rebuild makes the chain in the new format
    if (SucceededOrLog(hr, "ResizeBuffers")) {
        SetSwapColourSpace();
        Log(swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT ? "output: HDR (FP16 scRGB) on" : "output: 8-bit SDR");
    } else {
        // Asked again in the old format, so that the buffers are surely the ones drawn for.
        swapFormat_ = previous;
        outputEncoding_ = previousEncoding;
        SUCCEEDED_OR_LOG(swap_->ResizeBuffers(0, width_, height_, swapFormat_, 0));
    }
    SetOutputEncoding(outputEncoding_);
    if (CreateBackBufferView())
        return true;
    NoteDeviceLossAfterFailure("ResizeBuffers");
    return DeviceLossPending();
}
