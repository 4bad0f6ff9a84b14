// renderer_device_loss.cpp - a lost device is rebuilt and the rain goes on.
//
// Present, ResizeBuffers and the maps answer DXGI_ERROR_DEVICE_REMOVED, _RESET or _HUNG when the
// device is gone; a failed create call asks the device whether it is. The loss is noted, and the
// frame (or the resize) that found it releases everything bound to the old device and makes it
// again with the code of the first initialisation (CreateDeviceObjects). Only device objects are
// made again: the simulation, its seed, the frame count, the settings, the output encoding and the
// sync interval are the renderer's own and stay.
#include "renderer.h"

#include <cstdio>

#include "log/log.h"

namespace {

double PerformanceCounterSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

HRESULT Renderer::DeviceCallResult(HRESULT hr)
{
    if (injectedFailure_ == S_OK)
        return hr;
    const HRESULT injected = injectedFailure_;
    injectedFailure_ = S_OK;
    return injected;
}

void Renderer::NoteDeviceLoss(HRESULT hr, const char* call)
{
    if (lostWith_ != S_OK || !IsDeviceLossCode(hr))
        return;
    lostWith_ = hr;
    lostIn_ = call;
}

void Renderer::NoteDeviceLossAfterFailure(const char* call)
{
    if (device_)
        NoteDeviceLoss(device_->GetDeviceRemovedReason(), call);
}

// The swap chain goes last but one: a new one for the same window needs the old one gone.
void Renderer::ReleaseDeviceObjects()
{
    if (ctx_) {
        ctx_->ClearState();
        ctx_->Flush();
    }
    atlas_.texture.Reset();
    atlas_.view.Reset();
    fpsBrush_.Reset();
    fpsFormat_.Reset();
    d2dCtx_.Reset();
    d2dDevice_.Reset();
    raster_.Reset();
    sampLinear_.Reset();
    blendPremul_.Reset();
    blendOpaque_.Reset();
    uniformCB_.Reset();
    postCB_.Reset();
    outputCB_.Reset();
    instanceSRV_.Reset();
    instanceBuf_.Reset();
    instanceCapacity_ = 0;
    instanceCount_ = 0;
    shaders_ = PipelineShaders();
    for (int n = 0; n < 2; ++n) {
        bloomSRV_[n].Reset();
        bloomRTV_[n].Reset();
        bloomTex_[n].Reset();
    }
    sceneSRV_.Reset();
    sceneRTV_.Reset();
    sceneTex_.Reset();
    stagingTex_.Reset();
    finalTex_.Reset();
    backRTV_.Reset();
    swap_.Reset();
    ctx_.Reset();
    device_.Reset();
}

bool Renderer::RecoverFromDeviceLoss()
{
    const HRESULT code = lostWith_;
    const char* call = lostIn_;
    lostWith_ = S_OK;
    // Asked before the device goes: on Windows it says why (a driver update, a timeout, ...).
    const HRESULT reason = device_ ? device_->GetDeviceRemovedReason() : S_OK;
    const char* name = DeviceLossCodeName(code);
    Log("device: %s lost it with %s (reason 0x%08lX)", call, name, static_cast<unsigned long>(reason));

    const double now = secondsNow_ ? secondsNow_() : PerformanceCounterSeconds();
    if (!AllowDeviceRebuild(rebuilds_, now)) {
        Log("device: lost %d times within %.0f s, giving up", kMaxDeviceRebuilds + 1, kDeviceRebuildWindowSeconds);
        EndAfterDeviceLoss(code, call);
        return false;
    }
    const int32_t glyphCount = atlas_.glyphCount;
    ReleaseDeviceObjects();
    if (!CreateDeviceObjects(false)) {
        Log("device: rebuild after %s failed", name);
        EndAfterDeviceLoss(code, call);
        return false;
    }
    // The same glyph set gives the same count; only an atlas that failed before can change it.
    if (sim_ && atlas_.glyphCount != glyphCount)
        gf_sim_reconfigure(sim_, &settings_, atlas_.glyphCount);
    if (sim_)
        GrowInstanceBuffer();
    occluded_ = false;
    Log("device: rebuilt after %s (reason 0x%08lX)", name, static_cast<unsigned long>(reason));
    return true;
}

// As before rebuilding existed: the call's "device lost" line, not ready, the frame loop ends.
void Renderer::EndAfterDeviceLoss(HRESULT code, const char* call)
{
    char what[64];
    snprintf(what, sizeof what, "%s: device lost", call);
    LogHr(what, code);
    deviceLost_ = true;
    ready_ = false;
}
