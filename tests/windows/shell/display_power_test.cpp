// display_power_test.cpp - the console display's state (display_power.cpp): the power broadcasts
// that turn it off and on again, and no frame drawn while it is off.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "shell/display_power.h"
#include "shell/looping_run.h"
#include "shell/saver_windows.h"
#include "shell_test_support.h"

namespace {

// GUID_CONSOLE_DISPLAY_STATE, whose notifications say 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

void SendDisplayState(HWND window, DWORD state, const GUID& setting = kConsoleDisplayState,
                      DWORD length = sizeof(DWORD))
{
    DisplayStateMessage message = {setting, length, state};
    SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&message));
}

TEST_F(ShellTest, ConsoleDisplayStateFromPowerBroadcasts)
{
    const GUID otherSetting = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    struct {
        const char* name;
        DWORD state;
        GUID setting;
        DWORD length;
        bool offAfter;
    } const steps[] = {
        {"off", 0, kConsoleDisplayState, 4, true},
        {"another setting saying 1", 1, otherSetting, 4, true},
        {"too short", 1, kConsoleDisplayState, 0, true},
        {"dimmed", 2, kConsoleDisplayState, 4, false},
        {"off again", 0, kConsoleDisplayState, 4, true},
        {"on", 1, kConsoleDisplayState, 4, false},
    };
    HWND window = MakeWindow(WS_POPUP, 0, 0, 40, 30);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        SendDisplayState(window, step.state, step.setting, step.length);
        EXPECT_EQ(Run().display.displayOff, step.offAfter);
    }
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, NothingIsDrawnWhileTheDisplayIsOff)
{
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    SendDisplayState(Run().rainWindows[0].window, 0);
    ASSERT_TRUE(Run().display.displayOff);

    EXPECT_EQ(RunLoopWithUser(Run(), [] { SendDisplayState(g_run->rainWindows[0].window, 2); }, 400, 3), 0);
    size_t drawnWhileOff = 0;
    for (const LoopFrame& f : g_loopFrames)
        drawnWhileOff += f.displayOff || !f.userActed ? 1 : 0;
    std::printf("frames drawn while the display was off: %u\n", static_cast<unsigned>(drawnWhileOff));
    EXPECT_EQ(drawnWhileOff, 0u);
    ASSERT_GE(g_loopFrames.size(), 3u) << "drawing did not resume with the display dimmed";
    EXPECT_LE(g_loopFrames[0].step, 0.1f);
    ExpectTheLoopWaitedWhileHidden();
}

} // namespace
