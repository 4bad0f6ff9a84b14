// device_loss.h - when a lost Direct3D device is rebuilt and how its codes read in the log.
//
// A driver update, a GPU timeout recovery or a hybrid-graphics switch removes the device; the
// renderer rebuilds everything bound to it and the rain goes on. A device that keeps getting lost
// would only flicker, so a renderer rebuilds at most kMaxDeviceRebuilds times in any
// kDeviceRebuildWindowSeconds: the next loss inside that time ends the run. Pure: no windows.h.
#pragma once

#include <cstdint>

constexpr int kMaxDeviceRebuilds = 3;
constexpr double kDeviceRebuildWindowSeconds = 60.0;

// The times (seconds on any monotonic clock) of a renderer's latest rebuilds, oldest first.
struct DeviceRebuildHistory {
    double seconds[kMaxDeviceRebuilds] = {};
    int count = 0;
};

// True when a device lost at `nowSeconds` may be rebuilt; the rebuild is then recorded. False
// when the last kMaxDeviceRebuilds rebuilds all lie within the window before `nowSeconds`.
bool AllowDeviceRebuild(DeviceRebuildHistory& history, double nowSeconds);

// The three HRESULTs that mean the device is gone: DXGI_ERROR_DEVICE_REMOVED, _HUNG and _RESET.
constexpr int32_t kDxgiErrorDeviceRemoved = static_cast<int32_t>(0x887A0005u);
constexpr int32_t kDxgiErrorDeviceHung = static_cast<int32_t>(0x887A0006u);
constexpr int32_t kDxgiErrorDeviceReset = static_cast<int32_t>(0x887A0007u);

bool IsDeviceLossCode(int32_t hr);
// The code's DXGI name, or null when it is not one of the three.
const char* DeviceLossCodeName(int32_t hr);

// The first loss that a renderer's device calls reported since the last rebuild: the rebuild says
// which call found it and with which code, and a later call that fails on the same lost device
// changes nothing.
struct DeviceLossNote {
    int32_t code = 0;      // one of the three codes; 0 while no loss is noted
    const char* call = ""; // the call that found it, as the log names it
};

// Notes `hr` as found by `call` when it is a loss code and no loss is noted yet.
void NoteDeviceLoss(DeviceLossNote& note, int32_t hr, const char* call);
inline bool DeviceLossNoted(const DeviceLossNote& note) { return note.code != 0; }
