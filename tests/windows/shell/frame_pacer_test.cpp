// frame_pacer_test.cpp - a run's cadences (frame_pacer.cpp): each window's refreshes per frame and
// sync interval on its own monitor, by setting and power source; the power notifications that
// change them, each change with one log line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log_file.h"
#include "render/renderer.h"
#include "shell/frame_pacer.h"
#include "shell/looping_run.h"
#include "shell_test_support.h"

namespace {

TEST_F(PacingTest, EachWindowKeepsItsOwnMonitorsCadence)
{
    struct {
        const char* name;
        int32_t frameRate;
        PowerStatusFields power;
        // on monitors of 60, 144, 240 Hz and the hardware default (0)
        uint32_t refreshesPerFrame[4];
        uint32_t intervals[4]; // k up to 4, then 1 with phase-locked Presents
    } const cases[] = {
        {"about 60", GF_FRAME_RATE_UP_TO_60, {1, 1, 0}, {1, 2, 4, 1}, {1, 2, 4, 1}},
        {"the display's rate", GF_FRAME_RATE_DISPLAY, {1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"30 a second", GF_FRAME_RATE_30, {1, 1, 0}, {2, 5, 8, 2}, {2, 1, 1, 2}},
        {"about 60 on battery", GF_FRAME_RATE_UP_TO_60, {0, 0, 0}, {2, 5, 8, 2}, {2, 1, 1, 2}},
        {"the display's rate with battery saver", GF_FRAME_RATE_DISPLAY, {1, 1, 1}, {2, 5, 8, 2}, {2, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun(RunMode::Windowed, PacingSettings(c.frameRate, 1));
        AttachWindows(4);
        UsePacingSeams();
        g_fakeRefresh = {60, 144, 240, 0};
        g_fakePower = c.power;
        UpdatePowerSource(Run());
        ASSERT_TRUE(Run().pacingChanged);
        RetargetPacing(Run(), 0);
        EXPECT_FALSE(Run().pacingChanged);
        for (size_t i = 0; i < 4; ++i) {
            const RainWindow& entry = Run().rainWindows[i];
            EXPECT_EQ(entry.pacing.cadence.refreshesPerFrame, c.refreshesPerFrame[i]) << "window " << i;
            EXPECT_EQ(entry.renderer->SyncInterval(), c.intervals[i]) << "window " << i;
        }
    }
}

// What the system sends for a power setting: the setting's GUID and a DWORD.
void SendPowerSetting(HWND window, const GUID& setting, DWORD value)
{
    DisplayStateMessage message = {setting, sizeof(DWORD), value};
    SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&message));
}

// The power lines of a log text.
std::vector<std::string> PowerLines(const std::string& text)
{
    return LinesOf(text, {LOG_POWER_NOTIFICATION_FAILED, LOG_POWER_ON_MAINS, LOG_POWER_SAVING, LOG_POWER_SAVER_OFF});
}

TEST_F(PacingTest, PowerChangesReachThePacingWithOneLogLineEach)
{
    const GUID acDcPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
    const GUID powerSavingStatus = {0xe00958c0, 0xc213, 0x4ace, {0xac, 0x77, 0xfe, 0xcc, 0xed, 0x2e, 0xee, 0xa5}};
    const GUID monitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    enum Send { StatusChange, Setting, Resume };
    const std::string onBattery = FormatLogText(LOG_POWER_SAVING, LOG_POWER_ON_BATTERY);
    struct {
        const char* name;
        Send send;
        const GUID* setting;
        PowerStatusFields power;
        std::string line; // the one line logged, or empty
        uint32_t refreshesPerFrame; // on the 60 Hz monitor
    } const steps[] = {
        {"unplugged", StatusChange, nullptr, {0, 0, 0}, onBattery, 2},
        {"the same status again", StatusChange, nullptr, {0, 0, 0}, "", 2},
        {"another setting", Setting, &monitorPowerOn, {1, 1, 0}, "", 2},
        {"a wake-up", Resume, nullptr, {1, 1, 0}, "", 2},
        {"plugged in", Setting, &acDcPowerSource, {1, 1, 0}, LOG_POWER_ON_MAINS, 1},
        {"battery saver on", Setting, &powerSavingStatus, {1, 1, 1}, FormatLogText(LOG_POWER_SAVING, LOG_POWER_BATTERY_SAVER_ON), 2},
        {"unplugged with battery saver", StatusChange, nullptr, {0, 0, 1}, onBattery, 2},
        {"the line unknown, no battery", Setting, &acDcPowerSource, {255, 128, 0}, LOG_POWER_ON_MAINS, 1},
    };
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    UsePacingSeams();
    UpdatePowerSource(Run());
    RetargetPacing(Run(), 0);
    const HWND window = Run().rainWindows[0].window;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        g_fakePower = step.power;
        const LogTail log;
        if (step.send == Setting)
            SendPowerSetting(window, *step.setting, 0);
        else
            SendMessageW(window, WM_POWERBROADCAST, step.send == StatusChange ? PBT_APMPOWERSTATUSCHANGE
                                                                              : PBT_APMRESUMEAUTOMATIC, 0);
        const std::vector<std::string> lines = PowerLines(log.Text());
        if (!step.line.empty())
            EXPECT_EQ(lines, std::vector<std::string>{step.line});
        else
            EXPECT_TRUE(lines.empty()) << lines.front();
        EXPECT_EQ(Run().pacingChanged, !step.line.empty());
        if (Run().pacingChanged)
            RetargetPacing(Run(), 0);
        EXPECT_EQ(Run().rainWindows[0].pacing.cadence.refreshesPerFrame, step.refreshesPerFrame);
    }

    // With the power saver off the battery is noted and changes nothing.
    NewRun(RunMode::Windowed, PacingSettings(GF_FRAME_RATE_UP_TO_60, 0));
    AttachWindows(1);
    g_fakePower = {0, 0, 0};
    const LogTail log;
    UpdatePowerSource(Run());
    RetargetPacing(Run(), 0);
    EXPECT_EQ(PowerLines(log.Text()), std::vector<std::string>{FormatLogText(LOG_POWER_SAVER_OFF, LOG_POWER_ON_BATTERY)});
    EXPECT_EQ(Run().rainWindows[0].pacing.cadence.refreshesPerFrame, 1u);
}

} // namespace
