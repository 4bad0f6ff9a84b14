// frame_pacing.h - how fast a window's rain is drawn: the frame rate aimed at (from the settings, the
// monitor's refresh rate and the power source), the swap chain's sync interval that comes closest to
// it on a monitor, and the CPU deadline of each frame. Pure; built and tested natively.
#pragma once

#include <cstdint>

#include "core/settings.h"

// The three fields of the system's power status that decide whether to save power.
struct PowerStatusFields {
    uint8_t acLineStatus;     // 0 offline, 1 online, 255 unknown
    uint8_t batteryFlag;      // 128: no system battery
    uint8_t systemStatusFlag; // 1: battery saver on
};

enum class PowerSource { Mains, Battery, BatterySaver };

// Battery when the line is reported offline and a battery is present, else BatterySaver when that is
// on, else Mains: an unknown line status or a machine without a battery runs as on mains.
PowerSource PowerSourceOf(const PowerStatusFields& status);
inline bool PowerWantsSaving(PowerSource source) { return source != PowerSource::Mains; }

// The refresh rate a monitor runs at: Windows reports 0 or 1 for "the hardware default", taken as 60.
uint32_t UsableRefreshRate(uint32_t reportedHz);

// Frames a second to aim at: Settings.frameRate 0 (and anything unknown) 60, 1 the refresh rate
// (after UsableRefreshRate), 2 30; at most 30 when the power saver is on and power wants saving.
uint32_t TargetFrameRate(const Settings& settings, uint32_t refreshHz, bool powerWantsSaving);

// The sync interval n in [1, 4] whose period n/refresh comes closest to 1/target without being
// longer (the CPU deadline then holds the rate to the target): floor(refresh / target), clamped.
uint32_t SyncIntervalFor(uint32_t refreshHz, uint32_t targetFps);

// The clock the deadlines are kept on: 100-ns units, as a waitable timer counts.
constexpr int64_t kPacingTicksPerSecond = 10000000;

// The length of one frame at `targetFps` (at least 1 fps), in pacing ticks.
int64_t FramePeriodTicks(uint32_t targetFps);

// The deadline of the next frame, drawn at `now`: one period after the last deadline, so that the
// rate holds on average; when the loop has fallen behind by more than a period (a slow frame, a pause
// while hidden) it starts again from `now`, without catching up.
int64_t NextFrameDeadline(int64_t lastDeadline, int64_t now, int64_t period);
