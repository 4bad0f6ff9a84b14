// device_loss.cpp - the rebuild budget, the names of the device-loss codes and the note of the first loss.
#include "device_loss.h"

bool AllowDeviceRebuild(DeviceRebuildHistory& history, double nowSeconds)
{
    if (history.count == kMaxDeviceRebuilds) {
        if (nowSeconds - history.seconds[0] < kDeviceRebuildWindowSeconds)
            return false;
        for (int n = 1; n < kMaxDeviceRebuilds; ++n)
            history.seconds[n - 1] = history.seconds[n];
        --history.count;
    }
    history.seconds[history.count++] = nowSeconds;
    return true;
}

bool IsDeviceLossCode(int32_t hr)
{
    return DeviceLossCodeName(hr) != nullptr;
}

const char* DeviceLossCodeName(int32_t hr)
{
    switch (hr) {
    case kDxgiErrorDeviceRemoved:
        return "DXGI_ERROR_DEVICE_REMOVED";
    case kDxgiErrorDeviceHung:
        return "DXGI_ERROR_DEVICE_HUNG";
    case kDxgiErrorDeviceReset:
        return "DXGI_ERROR_DEVICE_RESET";
    default:
        return nullptr;
    }
}

void NoteDeviceLoss(DeviceLossNote& note, int32_t hr, const char* call)
{
    if (DeviceLossNoted(note) || !IsDeviceLossCode(hr))
        return;
    note.code = hr;
    note.call = call;
}
