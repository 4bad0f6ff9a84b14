// saver_window_sync_test.cpp - the saver's windows following the monitors while it runs
// (saver_window_sync.cpp, reached through FollowMonitors): every window and rain that can stay
// stays, moved or resized as its monitor was; gone monitors lose theirs and new ones get one; a
// new main monitor takes the rain in "main monitor only"; plain windows come and go; each renderer
// is told where its clock may stand.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "shell/looping_run.h"
#include "shell/saver_window_sync.h"
#include "shell/saver_windows.h"
#include "shell_test_support.h"

namespace {

// ---- monitors that change while the saver runs ----

TEST_F(ShellTest, SaverWindowsFollowTheMonitorsWhileRunning)
{
    const RECT kept = {0, 0, 160, 120}, gone = {200, 40, 328, 136}, resized = {340, 0, 420, 60};
    const RECT resizedNow = {340, 0, 452, 84}, added = {500, 10, 596, 82};
    g_fakeMonitors = {kept, gone, resized};
    UseMonitorSeams(FakeMonitors);
    LoopingRun& run = Run();
    ASSERT_TRUE(CreateSaverWindows(run));
    const std::vector<HWND> before = RainWindowsOf(run);
    std::vector<Renderer*> renderersBefore;
    for (const RainWindow& entry : run.rainWindows)
        renderersBefore.push_back(entry.renderer.get());
    // The first pointer position, where the pointer really is (new windows report it again).
    POINT cursor = {};
    GetCursorPos(&cursor);
    ScreenToClient(before[0], &cursor);
    SendMessageW(before[0], WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
    ASSERT_TRUE(run.mouseOriginSet);
    const POINT origin = run.mouseOrigin;

    g_fakeMonitors = {kept, resizedNow, added};
    for (HWND window : before) // every top-level window hears it
        SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_TRUE(run.monitorsChanged);
    g_watchedWindows = before;

    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, 3), 0);
    g_watchedWindows.clear();
    ASSERT_FALSE(g_loopFrames.empty());
    const std::vector<WindowSeen>& after = g_windowsAtFirstFrame;
    ASSERT_EQ(after.size(), 3u);
    // The unchanged monitor keeps its window and its rain; the resized one keeps them too, at the
    // new size; the gone one's window is destroyed; the new monitor has a new window.
    EXPECT_EQ(after[0].window, before[0]);
    EXPECT_EQ(after[0].renderer, renderersBefore[0]);
    EXPECT_EQ(after[1].window, before[2]);
    EXPECT_EQ(after[1].renderer, renderersBefore[2]);
    EXPECT_EQ(g_watchedAliveAtFirstFrame, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(SameRect(after[0].rect, kept)) << Describe(after[0].rect);
    EXPECT_TRUE(SameRect(after[1].rect, resizedNow)) << Describe(after[1].rect);
    EXPECT_TRUE(SameRect(after[2].rect, added)) << Describe(after[2].rect);
    EXPECT_EQ(after[1].width, 112u);
    EXPECT_EQ(after[1].height, 84u);
    EXPECT_EQ(after[2].width, 96u);
    EXPECT_EQ(after[2].height, 72u);
    for (const WindowSeen& seen : after) {
        EXPECT_TRUE(seen.visible);
        EXPECT_TRUE(seen.topmost);
        bool drawn = false;
        for (const LoopFrame& f : g_loopFrames)
            drawn = drawn || f.renderer == seen.renderer;
        EXPECT_TRUE(drawn) << "a renderer did not draw";
    }
    // The run went on (the seam ended it) with the first pointer position kept.
    EXPECT_FALSE(run.monitorsChanged);
    EXPECT_EQ(run.mouseOrigin.x, origin.x);
    EXPECT_EQ(run.mouseOrigin.y, origin.y);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_) << "shown again at the end, once";
}

// A display change decides each rain's output again though no window moved: a monitor that turned
// HDR on gets the FP16 chain at the next frame, and only after the change was heard.
TEST_F(ShellTest, DisplayChangeDecidesTheOutputAgain)
{
    const float kStep = 1.0f / 60.0f;
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    Settings settings;
    settings.hdr = 1;
    LoopingRun& run = NewRun(RunMode::Saver, settings);
    TestRenderSeams seams;
    ASSERT_TRUE(CreateSaverWindows(run));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    const HWND window = run.rainWindows[0].window;
    Renderer& renderer = *run.rainWindows[0].renderer;
    ASSERT_TRUE(renderer.Frame(kStep));
    EXPECT_EQ(seams.ChainOf(window).Format, DXGI_FORMAT_B8G8R8A8_UNORM) << "Wine's monitor answers SDR";

    seams.SetMonitorsHdr(1);
    ASSERT_TRUE(renderer.Frame(kStep));
    EXPECT_EQ(seams.ChainOf(window).Format, DXGI_FORMAT_B8G8R8A8_UNORM) << "decided again unasked";

    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(160, 120));
    ASSERT_TRUE(FollowMonitors(run)); // as the frame loop does next
    ASSERT_EQ(run.rainWindows.size(), 1u);
    ASSERT_EQ(run.rainWindows[0].renderer.get(), &renderer);
    ASSERT_TRUE(renderer.Frame(kStep));
    EXPECT_EQ(seams.ChainOf(window).Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
}

// Two monitors of one size, the first one removed: the second keeps its own window and rain,
// because an unchanged rectangle is matched before a mere size.
TEST_F(ShellTest, SameSizedMonitorLeftAfterTheOtherGoesKeepsItsWindowAndRain)
{
    const RECT gone = {0, 0, 96, 64}, stays = {96, 0, 192, 64};
    g_fakeMonitors = {gone, stays};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    LoopingRun& run = Run();
    ASSERT_TRUE(CreateSaverWindows(run));
    ASSERT_EQ(run.rainWindows.size(), 2u);
    const HWND goneWindow = run.rainWindows[0].window;
    const HWND staysWindow = run.rainWindows[1].window;
    const Renderer* staysRenderer = run.rainWindows[1].renderer.get();
    const uint64_t staysSeed = g_initCalls[1].seed;

    g_fakeMonitors = {stays};
    SendMessageW(staysWindow, WM_DISPLAYCHANGE, 32, MAKELPARAM(96, 64));
    EXPECT_TRUE(run.monitorsChanged);
    ASSERT_TRUE(FollowMonitors(run));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    EXPECT_EQ(run.rainWindows[0].window, staysWindow);
    EXPECT_EQ(run.rainWindows[0].renderer.get(), staysRenderer);
    EXPECT_EQ(run.rainWindows[0].renderer->Seed(), staysSeed);
    EXPECT_TRUE(SameRect(WindowRect(staysWindow), stays)) << Describe(WindowRect(staysWindow));
    EXPECT_FALSE(IsWindow(goneWindow));
    EXPECT_EQ(g_initCalls.size(), 2u) << "a new renderer was made";
    EXPECT_EQ(TakeQuitMessages(), 0);
}

// "Main monitor only" while another monitor becomes the main one: the rain moves to it, and the
// former main monitor's window becomes a black one.
TEST_F(ShellTest, MainMonitorOnlyFollowsANewMainMonitor)
{
    const RECT first = {0, 0, 160, 120}, second = {160, 0, 288, 96};
    g_fakeMonitors = {first, second};
    g_fakePrimary = 0;
    UseMonitorSeams(FakeMonitors, RecordOnlyInit);
    Settings settings;
    settings.monitors = kMonitorsMainOnly;
    LoopingRun& run = NewRun(RunMode::Saver, settings);
    ASSERT_TRUE(CreateSaverWindows(run));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    ASSERT_TRUE(SameRect(WindowRect(run.rainWindows[0].window), first));

    g_fakePrimary = 1;
    SendMessageW(run.rainWindows[0].window, WM_DISPLAYCHANGE, 32, MAKELPARAM(288, 120));
    EXPECT_TRUE(run.monitorsChanged);
    ASSERT_TRUE(FollowMonitors(run));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    const HWND rain = run.rainWindows[0].window;
    EXPECT_TRUE(SameRect(WindowRect(rain), second)) << Describe(WindowRect(rain));
    EXPECT_NE(RendererOf(run, rain), nullptr);
    EXPECT_TRUE(IsWindowVisible(rain));
    ASSERT_EQ(run.blankWindows.size(), 1u);
    const HWND black = run.blankWindows[0];
    EXPECT_TRUE(SameRect(WindowRect(black), first)) << Describe(WindowRect(black));
    EXPECT_EQ(RendererOf(run, black), nullptr);
    EXPECT_TRUE(IsWindowVisible(black));
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, PlainWindowsOfAPlanComeAndGoWithoutEndingTheRun)
{
    const RECT withRain = {0, 0, 160, 120}, plain = {200, 0, 280, 60};
    LoopingRun& run = Run();
    ASSERT_TRUE(SyncSaverWindows(run, {{ToPlanRect(withRain), true}, {ToPlanRect(plain), false}}));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    ASSERT_EQ(run.blankWindows.size(), 1u);
    const HWND blank = run.blankWindows[0];
    EXPECT_TRUE(IsWindowVisible(blank));
    EXPECT_EQ(RendererOf(run, blank), nullptr);
    EXPECT_TRUE(SameRect(WindowRect(blank), plain));

    const HWND rain = run.rainWindows[0].window;
    ASSERT_TRUE(SyncSaverWindows(run, {{ToPlanRect(withRain), true}}));
    EXPECT_FALSE(IsWindow(blank));
    EXPECT_TRUE(run.blankWindows.empty());
    EXPECT_EQ(RainWindowsOf(run), std::vector<HWND>{rain});
    EXPECT_EQ(TakeQuitMessages(), 0);
}

// Across all monitors the one renderer keeps its clock on the main monitor's part of the picture,
// and follows when another monitor becomes the main one; a window of its own monitor gives it all.
TEST_F(ShellTest, EveryRendererLearnsWhereItsClockMayStand)
{
    const RECT left = {-160, 0, 0, 120}, right = {0, 20, 128, 116};
    g_fakeMonitors = {left, right};
    g_fakePrimary = 1;
    UseMonitorSeams(FakeMonitors, RecordOnlyInit);
    Settings settings;
    settings.monitors = kMonitorsOneRainAcross;
    LoopingRun& run = NewRun(RunMode::Saver, settings);
    ASSERT_TRUE(CreateSaverWindows(run));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    const auto areaOf = [&run] {
        const BlockArea& a = run.rainWindows[0].renderer->ClockArea();
        return std::vector<int32_t>{a.left, a.top, a.right, a.bottom};
    };
    EXPECT_EQ(areaOf(), (std::vector<int32_t>{160, 20, 288, 116})) << "the main monitor, from the span's corner";

    g_fakePrimary = 0;
    SendMessageW(run.rainWindows[0].window, WM_DISPLAYCHANGE, 32, MAKELPARAM(288, 120));
    ASSERT_TRUE(FollowMonitors(run));
    ASSERT_EQ(run.rainWindows.size(), 1u);
    EXPECT_EQ(areaOf(), (std::vector<int32_t>{0, 0, 160, 120}));

    settings.monitors = kMonitorsEachOwnRain;
    LoopingRun& each = NewRun(RunMode::Saver, settings);
    ASSERT_TRUE(CreateSaverWindows(each));
    ASSERT_EQ(each.rainWindows.size(), 2u);
    for (const RainWindow& entry : each.rainWindows)
        EXPECT_TRUE(entry.renderer->ClockArea().Empty());
    EXPECT_EQ(TakeQuitMessages(), 0);
}

} // namespace
