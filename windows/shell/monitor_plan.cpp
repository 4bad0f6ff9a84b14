// monitor_plan.cpp - the saver's windows for a monitor list and a choice (see monitor_plan.h).
#include "monitor_plan.h"

#include <algorithm>

namespace {

size_t MainMonitorIndex(const std::vector<PlanMonitor>& monitors)
{
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary)
            return i;
    return 0;
}

void PlanEachOwnRain(const std::vector<PlanMonitor>& monitors, MonitorPlan& plan)
{
    for (const PlanMonitor& monitor : monitors)
        plan.windows.push_back({monitor.rect, true});
}

} // namespace

PlanRect BoundingRect(const std::vector<PlanMonitor>& monitors)
{
    PlanRect box;
    if (monitors.empty())
        return box;
    box = monitors.front().rect;
    for (const PlanMonitor& monitor : monitors) {
        box.left = std::min(box.left, monitor.rect.left);
        box.top = std::min(box.top, monitor.rect.top);
        box.right = std::max(box.right, monitor.rect.right);
        box.bottom = std::max(box.bottom, monitor.rect.bottom);
    }
    return box;
}

MonitorPlan PlanMonitorWindows(const std::vector<PlanMonitor>& monitors, int32_t choice)
{
    MonitorPlan plan;
    plan.choice = choice >= 0 && choice < kMonitorChoiceCount ? choice : kMonitorsEachOwnRain;
    if (monitors.empty())
        return plan;

    switch (plan.choice) {
    case kMonitorsMainOnly: {
        const size_t main = MainMonitorIndex(monitors);
        for (size_t i = 0; i < monitors.size(); ++i)
            plan.windows.push_back({monitors[i].rect, i == main});
        break;
    }
    case kMonitorsOneRainAcross: {
        const PlanRect box = BoundingRect(monitors);
        // 64-bit: monitors far apart could overflow the subtraction in 32 bits.
        const int64_t width = int64_t{box.right} - box.left;
        const int64_t height = int64_t{box.bottom} - box.top;
        if (width > kLargestSpanSide || height > kLargestSpanSide) {
            plan.spanTooLarge = true;
            plan.choice = kMonitorsEachOwnRain;
            PlanEachOwnRain(monitors, plan);
            break;
        }
        const PlanRect& main = monitors[MainMonitorIndex(monitors)].rect;
        const PlanRect clockArea = {main.left - box.left, main.top - box.top, main.right - box.left,
                                    main.bottom - box.top};
        plan.windows.push_back({box, true, clockArea});
        break;
    }
    default:
        PlanEachOwnRain(monitors, plan);
        break;
    }
    return plan;
}
