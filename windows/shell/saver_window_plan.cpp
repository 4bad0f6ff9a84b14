// saver_window_plan.cpp - the pure monitor plan as the shell's list of windows.
#include "saver_window_plan.h"

#include "log/log.h"

namespace {

void LogPlan(const MonitorPlan& plan, size_t monitorCount)
{
    // This line comes in addition to the one below, so an oversized span gives two log lines: the
    // reason, then the resulting choice.
    if (plan.spanTooLarge)
        Log("monitors: the rectangle of all monitors is larger than %d pixels on a side — each "
            "monitor gets its own rain",
            kLargestSpanSide);
    if (plan.choice == kMonitorsOneRainAcross) {
        Log("monitors: one rain across %zu monitors, %dx%d at (%d,%d), aspect %.4f", monitorCount,
            plan.view.Width(), plan.view.Height(), plan.view.left, plan.view.top, plan.aspect);
        return;
    }
    // Black windows are whatever is left over: three planned windows with one renderer log as "1
    // with rain, 2 black".
    size_t withRain = 0;
    for (const PlannedWindow& window : plan.windows)
        withRain += window.withRenderer ? 1 : 0;
    Log("monitors: %zu monitors, choice %d: %zu with rain, %zu black", monitorCount, plan.choice,
        withRain, plan.windows.size() - withRain);
}

} // namespace

// Each call logs once, before the conversion, so the log shows the plan even when it holds no
// windows.
std::vector<SaverWindowPlan> PlanSaverWindows(const std::vector<PlanMonitor>& monitors, int32_t choice)
{
    const MonitorPlan plan = PlanMonitorWindows(monitors, choice);
    LogPlan(plan, monitors.size());
    std::vector<SaverWindowPlan> windows;
    windows.reserve(plan.windows.size());
    for (const PlannedWindow& planned : plan.windows) {
        const PlanRect& r = planned.rect;
        // Both types store edges, not sizes, so the four values carry over unchanged and the
        // plan's order is kept.
        windows.push_back({RECT{r.left, r.top, r.right, r.bottom}, planned.withRenderer});
    }
    return windows;
}
