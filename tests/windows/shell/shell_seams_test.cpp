// shell_seams_test.cpp - the real calls behind the shell's seams (shell_seams.cpp) that the bench
// can show: the monitor enumeration gives every monitor's full rectangle and flags the main one.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "shell/monitor_plan.h"
#include "shell/shell_seams.h"
#include "shell_test_support.h"

namespace {

TEST_F(ShellTest, RealMonitorEnumerationGivesFullMonitorRectanglesAndTheMainOne)
{
    std::vector<PlanMonitor> monitors;
    kRealShellSeams.collectMonitors(monitors);
    ASSERT_FALSE(monitors.empty());
    // The primary monitor is among them, as a whole (not its work area), flagged as the main one.
    const PlanRect screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int primaries = 0;
    for (const PlanMonitor& m : monitors) {
        if (!m.primary)
            continue;
        ++primaries;
        EXPECT_EQ(m.rect.left, screen.left);
        EXPECT_EQ(m.rect.top, screen.top);
        EXPECT_EQ(m.rect.right, screen.right);
        EXPECT_EQ(m.rect.bottom, screen.bottom);
    }
    EXPECT_EQ(primaries, 1);
}

} // namespace
