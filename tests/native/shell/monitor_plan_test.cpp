// monitor_plan_test.cpp - the saver's windows for a monitor list and the monitors choice.
#include <gtest/gtest.h>

#include <vector>

#include "shell/monitor_plan.h"

namespace {

PlanMonitor Monitor(int32_t left, int32_t top, int32_t right, int32_t bottom, bool primary = false)
{
    PlanMonitor m;
    m.rect = {left, top, right, bottom};
    m.primary = primary;
    return m;
}

bool operator==(const PlanRect& a, const PlanRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A 2560x1440 main monitor with a 1920x1080 one on its right that sits lower, and a 1080x1920
// portrait one on its left that reaches higher (mixed sizes, as with mixed DPI the rectangles
// are physical pixels). The main one is enumerated second.
const std::vector<PlanMonitor> kThree = {
    Monitor(-1080, -300, 0, 1620),
    Monitor(0, 0, 2560, 1440, true),
    Monitor(2560, 200, 4480, 1280),
};

TEST(MonitorPlan, EachMonitorGetsItsOwnRenderer)
{
    const MonitorPlan plan = PlanMonitorWindows(kThree, kMonitorsEachOwnRain);
    EXPECT_EQ(plan.choice, kMonitorsEachOwnRain);
    ASSERT_EQ(plan.windows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(plan.windows[i].rect == kThree[i].rect) << i;
        EXPECT_TRUE(plan.windows[i].withRenderer) << i;
    }
}

TEST(MonitorPlan, MainOnlyGivesTheRainToThePrimaryAndBlackWindowsToTheRest)
{
    const MonitorPlan plan = PlanMonitorWindows(kThree, kMonitorsMainOnly);
    EXPECT_EQ(plan.choice, kMonitorsMainOnly);
    ASSERT_EQ(plan.windows.size(), 3u);
    const bool withRenderer[] = {false, true, false};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(plan.windows[i].rect == kThree[i].rect) << i;
        EXPECT_EQ(plan.windows[i].withRenderer, withRenderer[i]) << i;
    }

    // No monitor flagged as primary: the first one counts as main.
    std::vector<PlanMonitor> unflagged = kThree;
    unflagged[1].primary = false;
    const MonitorPlan fallback = PlanMonitorWindows(unflagged, kMonitorsMainOnly);
    ASSERT_EQ(fallback.windows.size(), 3u);
    EXPECT_TRUE(fallback.windows[0].withRenderer);
    EXPECT_FALSE(fallback.windows[1].withRenderer);
    EXPECT_FALSE(fallback.windows[2].withRenderer);
}

TEST(MonitorPlan, AcrossAllIsOneRendererOverTheBoundingRectangle)
{
    const MonitorPlan plan = PlanMonitorWindows(kThree, kMonitorsOneRainAcross);
    EXPECT_EQ(plan.choice, kMonitorsOneRainAcross);
    EXPECT_FALSE(plan.spanTooLarge);
    ASSERT_EQ(plan.windows.size(), 1u);
    const PlanRect box = {-1080, -300, 4480, 1620};
    EXPECT_TRUE(plan.windows[0].rect == box);
    EXPECT_TRUE(plan.windows[0].withRenderer);
}

TEST(MonitorPlan, WithOneMonitorEveryChoiceGivesTheSameWindow)
{
    const std::vector<PlanMonitor> one = {Monitor(0, 0, 1920, 1080, true)};
    for (int32_t choice = 0; choice < kMonitorChoiceCount; ++choice) {
        const MonitorPlan plan = PlanMonitorWindows(one, choice);
        ASSERT_EQ(plan.windows.size(), 1u) << choice;
        EXPECT_TRUE(plan.windows[0].rect == one[0].rect) << choice;
        EXPECT_TRUE(plan.windows[0].withRenderer) << choice;
    }
}

TEST(MonitorPlan, UnknownChoicesAndOversizedSpansFallBackToEachMonitor)
{
    for (int32_t choice : {-1, 3, 1000}) {
        const MonitorPlan plan = PlanMonitorWindows(kThree, choice);
        EXPECT_EQ(plan.choice, kMonitorsEachOwnRain) << choice;
        EXPECT_EQ(plan.windows.size(), 3u) << choice;
    }

    // One side beyond the largest texture a swap chain can have: no window could be drawn.
    const std::vector<PlanMonitor> wide = {
        Monitor(0, 0, 7680, 4320, true), Monitor(7680, 0, 15360, 4320), Monitor(15360, 0, 16400, 768)};
    const MonitorPlan plan = PlanMonitorWindows(wide, kMonitorsOneRainAcross);
    EXPECT_TRUE(plan.spanTooLarge);
    EXPECT_EQ(plan.choice, kMonitorsEachOwnRain);
    ASSERT_EQ(plan.windows.size(), 3u);
    for (const PlannedWindow& window : plan.windows)
        EXPECT_TRUE(window.withRenderer);

    // Exactly the largest side still spans.
    const std::vector<PlanMonitor> fits = {Monitor(0, 0, 8192, 2160, true), Monitor(8192, 0, 16384, 2160)};
    EXPECT_FALSE(PlanMonitorWindows(fits, kMonitorsOneRainAcross).spanTooLarge);
}

// Across all monitors the clock keeps to the main monitor's part of the one picture, in the
// spanning window's own pixels; every window of the other choices gives it all of its picture.
TEST(MonitorPlan, ClockStaysOnTheMainMonitorsPartOfOneRainAcross)
{
    const MonitorPlan across = PlanMonitorWindows(kThree, kMonitorsOneRainAcross);
    ASSERT_EQ(across.windows.size(), 1u);
    const PlanRect mainPart = {1080, 300, 3640, 1740}; // (0, 0, 2560, 1440) from (-1080, -300)
    EXPECT_TRUE(across.windows[0].clockArea == mainPart);

    std::vector<PlanMonitor> mainFirst = kThree;
    mainFirst[1].primary = false;
    mainFirst[0].primary = true;
    const PlanRect portraitPart = {0, 0, 1080, 1920};
    EXPECT_TRUE(PlanMonitorWindows(mainFirst, kMonitorsOneRainAcross).windows[0].clockArea == portraitPart);

    for (int32_t choice : {kMonitorsEachOwnRain, kMonitorsMainOnly})
        for (const PlannedWindow& window : PlanMonitorWindows(kThree, choice).windows)
            EXPECT_TRUE(window.clockArea == PlanRect{}) << choice;
}

TEST(MonitorPlan, NoMonitorsGiveNoWindows)
{
    for (int32_t choice = 0; choice < kMonitorChoiceCount; ++choice)
        EXPECT_TRUE(PlanMonitorWindows({}, choice).windows.empty()) << choice;
}

} // namespace
