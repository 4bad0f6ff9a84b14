// saver_window_plan.h - which saver windows the monitors call for: the one function that turns the
// monitor list into the windows to have, used at start and whenever the monitors change.
#pragma once

#include <windows.h>

#include <vector>

struct SaverWindowPlan {
    RECT rect;         // the window's rectangle in virtual-screen pixels
    bool withRenderer; // false: a plain black window without a renderer
};

// One window with its renderer per monitor, covering the monitor's full rectangle, in the order of
// `monitors`. No monitors: no windows.
std::vector<SaverWindowPlan> PlanSaverWindows(const std::vector<RECT>& monitors);
