// frame_pacing.cpp - target rate, sync interval and frame deadlines (see frame_pacing.h).
#include "frame_pacing.h"

#include <algorithm>

namespace {

constexpr uint32_t kDefaultFps = 60;
constexpr uint32_t kPowerSavingFps = 30;
constexpr uint32_t kLongestSyncInterval = 4; // DXGI's largest
constexpr uint8_t kLineOffline = 0;
constexpr uint8_t kNoSystemBattery = 128;
constexpr uint8_t kBatterySaverOn = 1;

} // namespace

PowerSource PowerSourceOf(const PowerStatusFields& status)
{
    if (status.acLineStatus == kLineOffline && status.batteryFlag != kNoSystemBattery)
        return PowerSource::Battery;
    return status.systemStatusFlag == kBatterySaverOn ? PowerSource::BatterySaver : PowerSource::Mains;
}

uint32_t UsableRefreshRate(uint32_t reportedHz) { return reportedHz <= 1 ? kDefaultFps : reportedHz; }

uint32_t TargetFrameRate(const Settings& settings, uint32_t refreshHz, bool powerWantsSaving)
{
    uint32_t target = kDefaultFps;
    if (settings.frameRate == GF_FRAME_RATE_DISPLAY)
        target = UsableRefreshRate(refreshHz);
    else if (settings.frameRate == GF_FRAME_RATE_30)
        target = kPowerSavingFps;
    if (settings.powerSaverOnBattery && powerWantsSaving)
        target = std::min(target, kPowerSavingFps);
    return target;
}

uint32_t SyncIntervalFor(uint32_t refreshHz, uint32_t targetFps)
{
    const uint32_t refresh = UsableRefreshRate(refreshHz);
    const uint32_t n = refresh / std::max(targetFps, 1u);
    return std::clamp(n, 1u, kLongestSyncInterval);
}

int64_t FramePeriodTicks(uint32_t targetFps) { return kPacingTicksPerSecond / std::max(targetFps, 1u); }

int64_t NextFrameDeadline(int64_t lastDeadline, int64_t now, int64_t period)
{
    const int64_t next = lastDeadline + period;
    return now - next > period ? now : next;
}
