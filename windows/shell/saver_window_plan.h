// saver_window_plan.h - the saver windows the monitors and the user's `monitors` choice call for:
// the one function that turns the monitor list into the windows to have, used at start and whenever
// the monitors change.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "monitor_plan.h"

struct SaverWindowPlan {
    RECT rect;         // the window's rectangle in virtual-screen pixels
    bool withRenderer; // false: a plain black window without a renderer
};

// The windows of PlanMonitorWindows(monitors, choice), in its order, after one log line that says
// what was chosen ("monitors: ...").
std::vector<SaverWindowPlan> PlanSaverWindows(const std::vector<PlanMonitor>& monitors, int32_t choice);
