// renderer_device_loss.cpp - a lost device is rebuilt and the rain goes on.
//
// Present, ResizeBuffers and the maps answer DXGI_ERROR_DEVICE_REMOVED, _RESET or _HUNG when the
// device is gone; a failed create call asks the device whether it is. The output keeps the first
// such loss, and the frame (or the resize) that finds it noted has every part release what is bound
// to the old device and make it again with the code of the first initialisation
// (CreateDeviceObjects). Only device objects are made again: the simulation, its seed, the frame
// count, the settings, the output encoding and the sync interval are kept and stay.
#include "renderer.h"

#include <cstdio>

#include "log/log.h"
#include "render_seams.h"

// The parts go in reverse order of creation: the atlas's texture, the clock block's, the overlay,
// the pipeline, and the output with the device last. The clock block's picture is uploaded again
// at the next frame.
void Renderer::ReleaseDeviceObjects()
{
    output_.ClearState();
    atlas_.ReleaseTexture();
    clock_.ReleaseTexture();
    clockStale_ = true;
    overlay_.Release();
    pipeline_.Release();
    output_.Release();
}

bool Renderer::RecoverFromDeviceLoss()
{
    const DeviceLossNote lost = output_.TakeLoss();
    // Asked before the device goes: on Windows it says why (a driver update, a timeout, ...).
    const HRESULT reason = output_.Device() ? output_.Device()->GetDeviceRemovedReason() : S_OK;
    const char* name = DeviceLossCodeName(lost.code);
    Log(LOG_DEVICE_LOST, lost.call, name, static_cast<unsigned long>(reason));

    if (!AllowDeviceRebuild(rebuilds_, g_renderSeams.readRebuildClock())) {
        Log(LOG_DEVICE_GIVING_UP, kMaxDeviceRebuilds + 1, kDeviceRebuildWindowSeconds);
        EndAfterDeviceLoss(lost.code, lost.call);
        return false;
    }
    const int32_t glyphCount = atlas_.glyphCount;
    ReleaseDeviceObjects();
    if (!CreateDeviceObjects(false)) {
        Log(LOG_DEVICE_REBUILD_FAILED, name);
        EndAfterDeviceLoss(lost.code, lost.call);
        return false;
    }
    // The same glyph set gives the same count; only an atlas that failed before can change it.
    if (sim_ && atlas_.glyphCount != glyphCount)
        gf_sim_reconfigure(sim_, &settings_, atlas_.glyphCount);
    if (sim_)
        GrowInstanceBuffer();
    Log(LOG_DEVICE_REBUILT, name, static_cast<unsigned long>(reason));
    return true;
}

// As before rebuilding existed: the call's "device lost" line, not ready, the frame loop ends.
void Renderer::EndAfterDeviceLoss(HRESULT code, const char* call)
{
    char what[64];
    snprintf(what, sizeof what, LOG_DEVICE_LOST_BY, call);
    LogHr(what, code);
    deviceLost_ = true;
    ready_ = false;
}
