// display_white_level.cpp - the SDR white level of a monitor (see display_white_level.h).
//
// The display configuration knows monitors by their GDI device name ("\\.\DISPLAY1"): the active
// path whose source carries the monitor's name leads to the target whose white level is asked for.
// Called once per HDR renderer at initialisation, so the buffers may be allocated here.
#include "display_white_level.h"

#include <cwchar>
#include <vector>

namespace {

// DISPLAYCONFIG_SDR_WHITE_LEVEL counts in thousandths of 80 nits.
constexpr float kNitsPerWhiteLevelUnit = 80.0f / 1000.0f;

} // namespace

bool QuerySdrWhiteNits(HMONITOR monitor, float& nits)
{
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return false;

    UINT32 pathCount = 0, modeCount = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS)
        return false;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                           nullptr) != ERROR_SUCCESS)
        return false;

    for (UINT32 i = 0; i < pathCount; ++i) {
        const DISPLAYCONFIG_PATH_INFO& path = paths[i];
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = path.sourceInfo.adapterId;
        source.header.id = path.sourceInfo.id;
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS ||
            wcscmp(source.viewGdiDeviceName, info.szDevice) != 0)
            continue;

        DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
        white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
        white.header.size = sizeof white;
        white.header.adapterId = path.targetInfo.adapterId;
        white.header.id = path.targetInfo.id;
        if (DisplayConfigGetDeviceInfo(&white.header) != ERROR_SUCCESS || white.SDRWhiteLevel == 0)
            return false;
        nits = static_cast<float>(white.SDRWhiteLevel) * kNitsPerWhiteLevelUnit;
        return true;
    }
    return false;
}
