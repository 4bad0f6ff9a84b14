// renderer_resize.cpp - following the window's size: the swap chain's buffers are resized in
// place, the back-buffer view and the scene and bloom targets are made again at the new size, and
// the rain learns the new aspect.
//
// A lost device is found only by Present (renderer_frame.cpp) and nothing is rebuilt after it:
// the renderer stays not ready and the frame loop ends the saver.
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

    if (!SucceededOrLog(swap_->ResizeBuffers(0, width_, height_, DXGI_FORMAT_UNKNOWN, 0),
                        "ResizeBuffers")) {
        ready_ = false;
        return;
    }
    if (CreateBackBufferView() && CreateBloomTargets(width_, height_)) {
        // Ready again only with a simulation and a device: not after Shutdown or a device loss.
        ready_ = sim_ != nullptr && !deviceLost_;
        if (sim_)
            FollowAspect();
    } else {
        Log("Resize: render-target recreation failed");
        ready_ = false;
    }
}
