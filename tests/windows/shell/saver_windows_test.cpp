// saver_windows_test.cpp - the saver's windows at start (saver_windows.cpp): one topmost popup per
// monitor, each with its renderer, or the plan the monitors choice asks for (black windows, one
// rain across all), the monitors whose renderer fails dropped, the primary screen standing in for
// an unreadable monitor list, a rain seed of its own per window; and the README's two-monitor
// pictures (a disabled case run by tests/wine/monitor_pictures.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log_file.h"
#include "render/renderer.h"
#include "shell/looping_run.h"
#include "shell/saver_windows.h"
#include "shell/shell_window.h"
#include "shell_test_support.h"

// A renderer's rain, as the next frame's instance buffer would receive it.
static std::vector<GFGlyphInstance> RainRecordsOf(const Renderer& r)
{
    std::vector<GFGlyphInstance> out(200000);
    out.resize(static_cast<size_t>(r.FillRainRecords(out.data(), static_cast<int32_t>(out.size()))));
    return out;
}

namespace {

// ---- saver windows, one per monitor ----

TEST_F(ShellTest, SaverMakesOneTopmostPopupPerMonitorEachWithItsRenderer)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    UseMonitorSeams(FakeMonitors);

    ASSERT_TRUE(CreateSaverWindows(Run()));
    ASSERT_EQ(Run().rainWindows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        HWND window = Run().rainWindows[i].window;
        const Renderer& renderer = *Run().rainWindows[i].renderer;
        SCOPED_TRACE(i);
        const RECT rect = WindowRect(window);
        EXPECT_TRUE(SameRect(rect, g_fakeMonitors[i])) << Describe(rect);
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        EXPECT_EQ(style & (WS_POPUP | WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_BORDER), WS_POPUP);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
        wchar_t text[64] = {};
        GetClassNameW(window, text, 64);
        EXPECT_STREQ(text, L"GlimmerfallWindow");
        GetWindowTextW(window, text, 64);
        EXPECT_STREQ(text, L"Glimmerfall");
        EXPECT_EQ(RunOfWindow(window), &Run());
        EXPECT_EQ(RendererOf(Run(), window), &renderer);
        EXPECT_TRUE(renderer.IsReady());
        EXPECT_EQ(renderer.Width(), static_cast<uint32_t>(rect.right - rect.left));
    }
    EXPECT_EQ(GetForegroundWindow(), Run().rainWindows[0].window);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_ - 1);
    EXPECT_EQ(TakeQuitMessages(), 0);

    // Teardown: every window goes, and the several WM_DESTROYs post one quit message in all.
    const std::vector<HWND> windows = RainWindowsOf(Run());
    DestroyAll(Run());
    EXPECT_TRUE(Run().rainWindows.empty());
    for (HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(TakeQuitMessages(), 1);

    DestroyAll(Run()); // empty lists: nothing happens
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, MonitorWhoseRendererFailsIsDroppedAndTheOthersRun)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}, {340, 0, 420, 60}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    g_failingInit = 0;

    ASSERT_TRUE(CreateSaverWindows(Run()));
    ASSERT_EQ(g_initCalls.size(), 3u);
    EXPECT_FALSE(g_initCalls[0].visible) << "shown before its renderer was ready";
    EXPECT_FALSE(IsWindow(g_initCalls[0].window));
    EXPECT_EQ(RainWindowsOf(Run()), (std::vector<HWND>{g_initCalls[1].window, g_initCalls[2].window}));
    EXPECT_EQ(GetForegroundWindow(), Run().rainWindows[0].window);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_ - 1);
    // Destroying the failed window must not end the run of the others.
    EXPECT_FALSE(Run().quitPosted);
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, EveryRendererFailingLeavesNoWindowAndThePointerVisible)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    g_failingInit = -2;

    EXPECT_FALSE(CreateSaverWindows(Run()));
    ASSERT_EQ(g_initCalls.size(), 2u);
    for (const InitCall& call : g_initCalls) {
        EXPECT_FALSE(call.visible);
        EXPECT_FALSE(IsWindow(call.window));
    }
    EXPECT_TRUE(Run().rainWindows.empty());
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
}

TEST_F(ShellTest, WithoutReadableMonitorsThePrimaryScreenStandsIn)
{
    UseMonitorSeams(NoMonitors, RecordingInit);
    g_failingInit = -2; // no renderer needed to see the rectangle

    EXPECT_FALSE(CreateSaverWindows(Run()));
    ASSERT_EQ(g_initCalls.size(), 1u);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_TRUE(SameRect(g_initCalls[0].rect, screen)) << Describe(g_initCalls[0].rect);
}

// ---- the monitors choice ----

// Three monitors of mixed sizes, the main one in the middle of the enumeration: left of it a
// portrait one that sits lower, right of it a small one.
const std::vector<RECT> kMixedMonitors = {{-96, 20, 0, 148}, {0, 0, 160, 120}, {160, 0, 224, 48}};
constexpr size_t kMixedPrimary = 1;

struct ChoiceCase {
    const char* name;
    int32_t monitors;
    std::vector<RECT> rendererRects; // the windows with a renderer, in order
    std::vector<RECT> blackRects;    // the plain black windows, in order
    std::string logLine;             // what the log says of the plan
};

TEST_F(ShellTest, MonitorsChoiceDecidesWhichWindowsGetARenderer)
{
    const size_t none = 0, one = 1, two = 2, three = 3; // counts of monitors and windows
    const ChoiceCase cases[] = {
        {"each monitor its own rain", 0, kMixedMonitors, {}, FormatLogText(LOG_MONITORS_PLAN, three, 0, three, none)},
        {"main monitor only", 1, {kMixedMonitors[1]}, {kMixedMonitors[0], kMixedMonitors[2]},
         FormatLogText(LOG_MONITORS_PLAN, three, 1, one, two)},
        {"one rain across all", 2, {{-96, 0, 224, 148}}, {},
         FormatLogText(LOG_MONITORS_ONE_RAIN_ACROSS, three, 320, 148, -96, 0, 320.0 / 148.0)},
        {"out of range counts as each", 7, kMixedMonitors, {}, FormatLogText(LOG_MONITORS_PLAN, three, 0, three, none)},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_fakeMonitors = kMixedMonitors;
        g_fakePrimary = kMixedPrimary;
        UseMonitorSeams(FakeMonitors, RecordOnlyInit);
        g_initCalls.clear();
        Settings settings;
        settings.monitors = c.monitors;
        LoopingRun& run = NewRun(RunMode::Saver, settings);
        const LogTail log;

        ASSERT_TRUE(CreateSaverWindows(run));
        EXPECT_NE(log.Text().find(c.logLine), std::string::npos) << log.Text();
        ASSERT_EQ(run.rainWindows.size(), c.rendererRects.size());
        ASSERT_EQ(g_initCalls.size(), c.rendererRects.size());
        for (size_t i = 0; i < run.rainWindows.size(); ++i) {
            const RECT rect = WindowRect(run.rainWindows[i].window);
            EXPECT_TRUE(SameRect(rect, c.rendererRects[i])) << Describe(rect);
            EXPECT_FALSE(g_initCalls[i].visible) << "shown before its renderer was ready";
            EXPECT_TRUE(IsWindowVisible(run.rainWindows[i].window));
        }
        ASSERT_EQ(run.blankWindows.size(), c.blackRects.size());
        for (size_t i = 0; i < run.blankWindows.size(); ++i) {
            HWND window = run.blankWindows[i];
            const RECT rect = WindowRect(window);
            EXPECT_TRUE(SameRect(rect, c.blackRects[i])) << Describe(rect);
            EXPECT_TRUE(IsWindowVisible(window));
            EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
            EXPECT_EQ(RunOfWindow(window), &run);
            EXPECT_EQ(RendererOf(run, window), nullptr) << "a black window has no renderer";
        }
        EXPECT_EQ(GetForegroundWindow(), run.rainWindows.front().window);
        EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_ - 1);

        const std::vector<HWND> black = run.blankWindows;
        DestroyAll(run);
        for (HWND window : black)
            EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(run.blankWindows.empty());
        ShowCursor(TRUE);
    }
}

TEST_F(ShellTest, InputOnABlackWindowEndsTheSaverAndItsEndTearsDownEverything)
{
    g_fakeMonitors = kMixedMonitors;
    g_fakePrimary = kMixedPrimary;
    UseMonitorSeams(FakeMonitors, RecordOnlyInit);
    Settings settings;
    settings.monitors = kMonitorsMainOnly;
    LoopingRun& run = NewRun(RunMode::Saver, settings);
    ASSERT_TRUE(CreateSaverWindows(run));
    ASSERT_EQ(run.blankWindows.size(), 2u);

    SendMessageW(run.blankWindows[1], WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(TakeQuitMessages(), 1);
}

// Every renderer failing leaves no black window behind either.
TEST_F(ShellTest, MainMonitorWhoseRendererFailsLeavesNoBlackWindows)
{
    g_fakeMonitors = kMixedMonitors;
    g_fakePrimary = kMixedPrimary;
    UseMonitorSeams(FakeMonitors, RecordingInit);
    g_failingInit = -2;
    Settings settings;
    settings.monitors = kMonitorsMainOnly;
    LoopingRun& run = NewRun(RunMode::Saver, settings);
    EXPECT_FALSE(CreateSaverWindows(run));
    for (HWND window : run.blankWindows)
        EXPECT_FALSE(IsWindowVisible(window)) << "a black window was shown without any rain";
    DestroyAll(run);
    EXPECT_TRUE(run.blankWindows.empty());
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
}

// Two monitors of the same size: each renderer gets a seed of its own, so after the same steps
// their rains differ glyph for glyph.
TEST_F(ShellTest, SameSizedMonitorsShowDifferentRain)
{
    g_fakeMonitors = {{0, 0, 96, 64}, {96, 0, 192, 64}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    ASSERT_EQ(Run().rainWindows.size(), 2u);
    ASSERT_EQ(g_initCalls.size(), 2u);
    EXPECT_NE(g_initCalls[0].seed, 0u);
    EXPECT_NE(g_initCalls[1].seed, 0u);
    EXPECT_NE(g_initCalls[0].seed, g_initCalls[1].seed);
    EXPECT_EQ(Run().rainWindows[0].renderer->Seed(), g_initCalls[0].seed);

    for (int frame = 0; frame < 3; ++frame)
        for (const RainWindow& entry : Run().rainWindows)
            ASSERT_TRUE(entry.renderer->Frame(1.0f / 60.0f));
    const std::vector<GFGlyphInstance> first = RainRecordsOf(*Run().rainWindows[0].renderer);
    const std::vector<GFGlyphInstance> second = RainRecordsOf(*Run().rainWindows[1].renderer);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(first.size() == second.size() &&
                 std::memcmp(first.data(), second.data(), first.size() * sizeof(GFGlyphInstance)) == 0)
        << "two monitors show the same rain";

    // A later start (another run, or a monitor change) draws new seeds again.
    const uint64_t earlier[2] = {g_initCalls[0].seed, g_initCalls[1].seed};
    ShowCursor(TRUE);
    g_initCalls.clear();
    UseMonitorSeams(FakeMonitors, RecordOnlyInit);
    ASSERT_TRUE(CreateSaverWindows(NewRun(RunMode::Saver)));
    ASSERT_EQ(g_initCalls.size(), 2u);
    for (const InitCall& call : g_initCalls) {
        EXPECT_NE(call.seed, earlier[0]);
        EXPECT_NE(call.seed, earlier[1]);
    }
}

} // namespace

// ---- pictures for the README (not a test; run by tests/wine/monitor_pictures.sh) ----

// The bench has one monitor, or two that overlap; this lays two monitors side by side on its one
// screen through the monitor seam: a 1024x576 main monitor and a 640x480 one to its right, lower
// down. GLIMMERFALL_PICTURE_MONITORS is the choice. The rain runs 20 s of its time, then the
// windows stay up for GLIMMERFALL_PICTURE_HOLD seconds while the script takes the screenshot.
TEST_F(ShellTest, DISABLED_TwoMonitorPicture)
{
    // The atlas draws through WIC, which needs COM on the thread, as the program's entry sets up.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const char* choice = std::getenv("GLIMMERFALL_PICTURE_MONITORS");
    const char* hold = std::getenv("GLIMMERFALL_PICTURE_HOLD");
    g_fakeMonitors = {{0, 0, 1024, 576}, {1024, 96, 1664, 576}};
    UseMonitorSeams(FakeMonitors);
    Settings settings;
    settings.monitors = choice ? std::atoi(choice) : 0;
    LoopingRun& run = NewRun(RunMode::Saver, settings);
    ASSERT_TRUE(CreateSaverWindows(run));
    for (int frame = 0; frame < 200; ++frame) {
        TakeQuitMessages();
        for (const RainWindow& entry : run.rainWindows)
            entry.renderer->Frame(0.1f);
    }
    std::printf("PICTURE READY\n");
    std::fflush(stdout);
    const DWORD end = GetTickCount() + 1000u * static_cast<DWORD>(hold ? std::atoi(hold) : 5);
    while (GetTickCount() < end) {
        TakeQuitMessages();
        for (const RainWindow& entry : run.rainWindows)
            entry.renderer->Frame(1.0f / 60.0f);
    }
}
