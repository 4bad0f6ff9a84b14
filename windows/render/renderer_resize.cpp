// renderer_resize.cpp - following the window's size: the swap chain's buffers are resized in place,
// the size objects (the back-buffer view, the scene and bloom targets) are made again at the new
// size, and the rain learns the new aspect.
//
// A device lost meanwhile is rebuilt at the new size (renderer_device_loss.cpp).
#include "renderer.h"

#include "log/log.h"

void Renderer::Resize(uint32_t width, uint32_t height)
{
    if (!output_.HasSwapChain())
        return; // headless
    // Compared as passed: after a failed resize only a different size tries again.
    if (width == Width() && height == Height())
        return;
    drawnPending_ = false; // a picture drawn for the old buffers is never presented
    if (!ResizeTargets(width, height) || (output_.LossPending() && !RecoverFromDeviceLoss())) {
        ready_ = false;
        return;
    }
    // Ready again only with a simulation and a device: not after Shutdown or a device given up.
    ready_ = sim_ != nullptr && !deviceLost_;
    clockStale_ = true; // the block follows the picture's height
    if (sim_)
        FollowAspect();
}

bool Renderer::ResizeTargets(uint32_t width, uint32_t height)
{
    if (!output_.ResizeBuffers(width, height))
        return false;
    if (output_.LossPending())
        return true;
    if (CreateSizeObjects())
        return true;
    Log(LOG_RENDERER_RESIZE_FAILED);
    output_.NoteLossAfterFailure("Resize");
    return output_.LossPending();
}
