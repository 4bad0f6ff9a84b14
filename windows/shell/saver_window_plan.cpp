// saver_window_plan.cpp - one window with its renderer per monitor.
#include "saver_window_plan.h"

std::vector<SaverWindowPlan> PlanSaverWindows(const std::vector<RECT>& monitors)
{
    std::vector<SaverWindowPlan> plans;
    plans.reserve(monitors.size());
    for (const RECT& monitor : monitors)
        plans.push_back({monitor, true});
    return plans;
}
