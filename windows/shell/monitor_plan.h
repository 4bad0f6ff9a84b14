// monitor_plan.h - which saver windows to make for the monitors and the user's `monitors` choice.
//
// Pure: no windows.h, so it is tested natively. The shell turns monitor rectangles (in virtual-screen
// pixels; the process is per-monitor DPI aware, so they are physical pixels) into PlanMonitor, asks
// for a plan, and creates the planned windows in order.
//
//   each monitor (0):  one window per monitor, each with its own renderer and rain.
//   main only (1):     the primary monitor gets the rain; every other monitor a plain black window
//                      without a renderer.
//   across all (2):    one window with one renderer over the bounding rectangle of all monitors, so
//                      one camera (aspect of the whole rectangle) looks at one rain and the streams
//                      run on from one screen to the next. Parts of the rectangle that no monitor
//                      shows are drawn but never seen. A rectangle wider or taller than a Direct3D
//                      11 texture may be falls back to one rain per monitor. The clock stays on the
//                      main monitor's part of the picture.
//
// With one monitor every choice gives the same single window. An empty monitor list gives no windows.
#pragma once

#include <cstdint>
#include <vector>

#include "settings/monitor_choice.h"

// Largest side of a texture, and so of a swap chain, at feature level 11.
constexpr int32_t kLargestSpanSide = 16384;

struct PlanRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

struct PlanMonitor {
    PlanRect rect;
    bool primary = false; // the main monitor; without one flagged, the first counts as main
};

struct PlannedWindow {
    PlannedWindow() = default;
    PlannedWindow(const PlanRect& windowRect, bool renderer, const PlanRect& clock = PlanRect())
        : rect(windowRect), withRenderer(renderer), clockArea(clock)
    {
    }

    PlanRect rect;
    bool withRenderer = false; // false: a plain black window, no renderer and no device
    // Where the clock may stand, in the window's own pixels (its top-left is 0, 0); all zero for
    // the whole window.
    PlanRect clockArea;
};

struct MonitorPlan {
    // In monitor order; across all: the one spanning window, whose rectangle is the one rain's view
    // (its camera's aspect is the rectangle's width / height).
    std::vector<PlannedWindow> windows;
    int32_t choice = kMonitorsEachOwnRain; // the choice carried out (out of range counts as 0)
    bool spanTooLarge = false; // across all was asked but the rectangle is too large: each own rain
};

MonitorPlan PlanMonitorWindows(const std::vector<PlanMonitor>& monitors, int32_t choice);

// The smallest rectangle holding every monitor; all zero for none.
PlanRect BoundingRect(const std::vector<PlanMonitor>& monitors);
