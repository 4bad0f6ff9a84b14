// saver_windows.cpp - the saver's windows for the monitors, at start and after a monitor change.
#include "saver_windows.h"

#include <vector>

#include "log/log.h"
#include "looping_run.h"
#include "monitor_plan.h"
#include "saver_window_sync.h"
#include "shell_seams.h"

namespace {

std::vector<PlanMonitor> CollectMonitorsOrScreen()
{
    std::vector<PlanMonitor> monitors;
    g_shellSeams.collectMonitors(monitors);
    if (monitors.empty()) {
        PlanMonitor screen;
        screen.rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        screen.primary = true;
        monitors.push_back(screen);
    }
    return monitors;
}

void LogPlan(const MonitorPlan& plan, size_t monitorCount)
{
    if (plan.spanTooLarge)
        Log(LOG_MONITORS_SPAN_TOO_LARGE, kLargestSpanSide);
    if (plan.choice == kMonitorsOneRainAcross) {
        // The one spanning window is the rectangle the rain is shown over.
        const PlanRect view = plan.windows.empty() ? PlanRect{} : plan.windows.front().rect;
        const double aspect =
            view.Height() > 0 ? static_cast<double>(view.Width()) / static_cast<double>(view.Height()) : 1.0;
        Log(LOG_MONITORS_ONE_RAIN_ACROSS, monitorCount,
            view.Width(), view.Height(), view.left, view.top, aspect);
        return;
    }
    size_t withRain = 0;
    for (const PlannedWindow& window : plan.windows)
        withRain += window.withRenderer ? 1 : 0;
    Log(LOG_MONITORS_PLAN, monitorCount, plan.choice, withRain, plan.windows.size() - withRain);
}

// The windows the monitors and the run's choice call for, after one log line that says what was
// chosen ("monitors: ...").
std::vector<PlannedWindow> PlanWindows(const LoopingRun& run, const std::vector<PlanMonitor>& monitors)
{
    MonitorPlan plan = PlanMonitorWindows(monitors, run.settings.monitors);
    LogPlan(plan, monitors.size());
    return std::move(plan.windows);
}

HWND FirstRainWindow(const LoopingRun& run) { return run.rainWindows.front().window; }

} // namespace

bool CreateSaverWindows(LoopingRun& run)
{
    if (!SyncSaverWindows(run, PlanWindows(run, CollectMonitorsOrScreen())))
        return false;

    for (HWND window : run.blankWindows)
        ShowWindow(window, SW_SHOW);
    ShowCursor(FALSE);
    SetForegroundWindow(FirstRainWindow(run));
    WatchConsoleDisplay(run.display, FirstRainWindow(run));
    return true;
}

bool FollowMonitors(LoopingRun& run)
{
    const std::vector<PlanMonitor> monitors = CollectMonitorsOrScreen();
    Log(LOG_MONITORS_CHANGED, static_cast<unsigned>(monitors.size()));
    if (!SyncSaverWindows(run, PlanWindows(run, monitors)))
        return false;
    // The first window may be new: it takes the foreground and the display notifications.
    const HWND foreground = GetForegroundWindow();
    if (!IsWindowOfRun(run, foreground))
        SetForegroundWindow(FirstRainWindow(run));
    WatchConsoleDisplay(run.display, FirstRainWindow(run));
    return true;
}
