// renderer_resize.cpp - following the window's size: the swap chain's buffers are resized in
// place, the back-buffer view and the scene and bloom targets are made again at the new size, and
// the rain learns the new aspect.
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
