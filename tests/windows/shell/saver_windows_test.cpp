// saver_windows_test.cpp - the shell in process: saver windows per monitor (with monitors and
// failing renderers stood in through ShellSeams), the input rules of ShellWindowProc and its system
// commands, size changes, the session's lock and its registration, the teardown, the frame loop's
// end and its pacing (on a fake clock, with the power status and the
// refresh rates stood in). Runs under Wine on the test bench; the renderers that are
// real draw into small windows. Each test builds the LoopingRun it drives, as RunLoopingMode does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "log_file.h"
#include "render/renderer.h"
#include "shell/frame_loop.h"
#include "shell/frame_pacer.h"
#include "shell/frame_timer.h"
#include "shell/looping_mode.h"
#include "shell/looping_run.h"
#include "shell/saver_window_sync.h"
#include "shell/saver_windows.h"
#include "shell/session_watch.h"
#include "shell/shell_seams.h"
#include "shell/shell_window.h"

// A renderer's rain, as the next frame's instance buffer would receive it.
static std::vector<GFGlyphInstance> RainRecordsOf(const Renderer& r)
{
    std::vector<GFGlyphInstance> out(200000);
    out.resize(static_cast<size_t>(r.FillRainRecords(out.data(), static_cast<int32_t>(out.size()))));
    return out;
}

namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// ShowCursor returns the new display count; one step up and back reads it without changing it.
int CursorDisplayCount()
{
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

// Handles everything in the thread's queue (default handling posts some commands to itself) and
// says how many quit messages were among it.
int TakeQuitMessages()
{
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ++count;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return count;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

PlanRect ToPlanRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::vector<HWND> RainWindowsOf(const LoopingRun& run)
{
    std::vector<HWND> windows;
    for (const RainWindow& entry : run.rainWindows)
        windows.push_back(entry.window);
    return windows;
}

// The run the test drives; the seam stand-ins below reach it here.
LoopingRun* g_run = nullptr;

// ---- stand-ins for ShellSeams ----

std::vector<RECT> g_fakeMonitors;
size_t g_fakePrimary = 0; // which of g_fakeMonitors is the main monitor
void FakeMonitors(std::vector<PlanMonitor>& monitors)
{
    monitors.clear();
    for (size_t i = 0; i < g_fakeMonitors.size(); ++i) {
        PlanMonitor monitor;
        monitor.rect = ToPlanRect(g_fakeMonitors[i]);
        monitor.primary = i == g_fakePrimary;
        monitors.push_back(monitor);
    }
}
void NoMonitors(std::vector<PlanMonitor>&) {}

// What the renderer stand-ins saw of each window they were asked to initialise.
struct InitCall {
    HWND window;
    RECT rect;
    bool visible;
    uint64_t seed;
};
std::vector<InitCall> g_initCalls;
int g_failingInit = -1; // index of the call that fails; -1 none, -2 every call

bool RecordingInit(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed)
{
    const int index = static_cast<int>(g_initCalls.size());
    g_initCalls.push_back({window, WindowRect(window), IsWindowVisible(window) != FALSE, seed});
    if (g_failingInit == -2 || g_failingInit == index)
        return false;
    return kRealShellSeams.initRenderer(renderer, window, settings, seed);
}

// A renderer that is "attached" without being initialised: its Frame returns false at once.
bool NeverReadyInit(Renderer&, HWND, const Settings&, uint64_t) { return true; }

// Records the call like RecordingInit and attaches a renderer that is never initialised: the
// windows' layout can be checked without a device per window.
bool RecordOnlyInit(Renderer&, HWND window, const Settings&, uint64_t seed)
{
    g_initCalls.push_back({window, WindowRect(window), IsWindowVisible(window) != FALSE, seed});
    return true;
}

void UseMonitorSeams(void (*collect)(std::vector<PlanMonitor>&),
                     bool (*init)(Renderer&, HWND, const Settings&, uint64_t) = kRealShellSeams.initRenderer)
{
    g_shellSeams.collectMonitors = collect;
    g_shellSeams.initRenderer = init;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterWindowClassOnce(Instance());
        TakeQuitMessages();
        cursorCountAtStart_ = CursorDisplayCount();
        g_fakeMonitors.clear();
        g_fakePrimary = 0;
        g_initCalls.clear();
        g_failingInit = -1;
        NewRun(RunMode::Saver);
    }

    void TearDown() override
    {
        EndRun();
        g_shellSeams = kRealShellSeams;
        while (CursorDisplayCount() < cursorCountAtStart_)
            ShowCursor(TRUE);
        TakeQuitMessages();
    }

    // A fresh run in place of the last one, whose windows go first.
    LoopingRun& NewRun(RunMode mode, const Settings& settings = Settings())
    {
        EndRun();
        run_ = std::make_unique<LoopingRun>(mode, Instance(), settings);
        g_run = run_.get();
        return *run_;
    }

    LoopingRun& Run() { return *run_; }

    // A window of the run without a renderer, not shown unless asked (so no system mouse moves).
    HWND MakeWindow(DWORD style, int x, int y, int width, int height, const wchar_t* title = L"test")
    {
        HWND window = CreateShellWindow(Run(), 0, title, style, x, y, width, height, nullptr);
        extraWindows_.push_back(window);
        return window;
    }

    int cursorCountAtStart_ = 0;

private:
    // Every window points to its run: all of them go before the run does.
    void EndRun()
    {
        if (run_)
            DestroyAll(*run_);
        for (HWND window : extraWindows_)
            if (IsWindow(window))
                DestroyWindow(window);
        extraWindows_.clear();
        run_.reset();
        g_run = nullptr;
        TakeQuitMessages();
    }

    std::unique_ptr<LoopingRun> run_;
    std::vector<HWND> extraWindows_;
};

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

TEST_F(ShellTest, FailedSaverStartExitsWithOneAndLogsTheMode)
{
    const LogTail log;
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    g_failingInit = -2;

    EXPECT_EQ(RunLoopingMode(Instance(), RunMode::Saver, nullptr, Settings()), 1);
    EXPECT_NE(log.Text().find("window/renderer init failed (mode=1)"), std::string::npos);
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
    const char* logLine;             // what the log says of the plan
};

TEST_F(ShellTest, MonitorsChoiceDecidesWhichWindowsGetARenderer)
{
    const ChoiceCase cases[] = {
        {"each monitor its own rain", 0, kMixedMonitors, {}, "monitors: 3 monitors, choice 0: 3 with rain, 0 black"},
        {"main monitor only", 1, {kMixedMonitors[1]}, {kMixedMonitors[0], kMixedMonitors[2]},
         "monitors: 3 monitors, choice 1: 1 with rain, 2 black"},
        {"one rain across all", 2, {{-96, 0, 224, 148}}, {},
         "monitors: one rain across 3 monitors, 320x148 at (-96,0), aspect 2.1622"},
        {"out of range counts as each", 7, kMixedMonitors, {}, "monitors: 3 monitors, choice 0: 3 with rain, 0 black"},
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

// ---- input rules ----

struct InputCase {
    const char* name;
    RunMode mode;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool ends;
};

TEST_F(ShellTest, InputThatEndsEachMode)
{
    const LPARAM altDown = static_cast<LPARAM>(KF_ALTDOWN) << 16;
    const InputCase cases[] = {
        {"saver: any key", RunMode::Saver, WM_KEYDOWN, 'A', 0, true},
        {"saver: shift", RunMode::Saver, WM_KEYDOWN, VK_SHIFT, 0, true},
        {"saver: Alt+Tab", RunMode::Saver, WM_SYSKEYDOWN, VK_TAB, altDown, true},
        {"saver: left button", RunMode::Saver, WM_LBUTTONDOWN, MK_LBUTTON, 0, true},
        {"saver: right button", RunMode::Saver, WM_RBUTTONDOWN, MK_RBUTTON, 0, true},
        {"saver: middle button", RunMode::Saver, WM_MBUTTONDOWN, MK_MBUTTON, 0, true},
        {"saver: extra button", RunMode::Saver, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, false},
        {"saver: wheel", RunMode::Saver, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, false},
        {"saver: deactivation", RunMode::Saver, WM_ACTIVATE, WA_INACTIVE, 0, false},
        {"saver: close", RunMode::Saver, WM_CLOSE, 0, 0, true},
        {"dev: any key", RunMode::Windowed, WM_KEYDOWN, 'A', 0, false},
        {"dev: Escape", RunMode::Windowed, WM_KEYDOWN, VK_ESCAPE, 0, true},
        {"dev: Alt+Escape", RunMode::Windowed, WM_SYSKEYDOWN, VK_ESCAPE, altDown, true},
        {"dev: Alt+F4 closes", RunMode::Windowed, WM_SYSKEYDOWN, VK_F4, altDown, true},
        {"dev: left button", RunMode::Windowed, WM_LBUTTONDOWN, MK_LBUTTON, 0, false},
        {"dev: right button", RunMode::Windowed, WM_RBUTTONDOWN, MK_RBUTTON, 0, false},
        {"dev: close", RunMode::Windowed, WM_CLOSE, 0, 0, true},
        {"preview: any key", RunMode::Preview, WM_KEYDOWN, VK_SPACE, 0, false},
        {"preview: Escape", RunMode::Preview, WM_KEYDOWN, VK_ESCAPE, 0, true},
        {"preview: middle button", RunMode::Preview, WM_MBUTTONDOWN, MK_MBUTTON, 0, false},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopingRun& run = NewRun(c.mode);
        HWND window = MakeWindow(WS_OVERLAPPEDWINDOW, 100, 80, 200, 150);
        SendMessageW(window, c.message, c.wParam, c.lParam);
        EXPECT_EQ(TakeQuitMessages(), c.ends ? 1 : 0);
        EXPECT_EQ(run.quitPosted, c.ends);
        EXPECT_TRUE(IsWindow(window)) << "closing is left to the teardown";
    }
}

// The window procedure's default handling, as the shell's seam hands it on.
std::vector<UINT> g_passedOn;
constexpr LRESULT kPassedOn = 0x5eed;
LRESULT RecordingDefaultWindowProc(HWND, UINT message, WPARAM, LPARAM)
{
    g_passedOn.push_back(message);
    return kPassedOn;
}

// In the saver the idle timeout's SC_SCREENSAVE is swallowed (the low four bits are the system's
// own), so no second saver starts over it; everything else, and every command of the other modes,
// goes on to the default handling.
TEST_F(ShellTest, SystemCommandsEachModeSwallowsOrPassesOn)
{
    struct {
        const char* name;
        RunMode mode;
        WPARAM command;
        bool passedOn;
    } const cases[] = {
        {"saver: screen saver", RunMode::Saver, SC_SCREENSAVE, false},
        {"saver: screen saver, low bits set", RunMode::Saver, SC_SCREENSAVE | 0x2, false},
        {"saver: monitor power", RunMode::Saver, SC_MONITORPOWER, true},
        {"saver: close", RunMode::Saver, SC_CLOSE, true},
        {"saver: task list", RunMode::Saver, SC_TASKLIST, true},
        {"dev: screen saver", RunMode::Windowed, SC_SCREENSAVE, true},
        {"dev: monitor power", RunMode::Windowed, SC_MONITORPOWER, true},
        {"dev: minimise", RunMode::Windowed, SC_MINIMIZE, true},
        {"preview: screen saver", RunMode::Preview, SC_SCREENSAVE, true},
        {"preview: close", RunMode::Preview, SC_CLOSE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun(c.mode);
        HWND window = MakeWindow(WS_OVERLAPPEDWINDOW, 100, 80, 200, 150);
        g_passedOn.clear();
        g_shellSeams.defaultWindowProc = RecordingDefaultWindowProc;
        const LRESULT result = SendMessageW(window, WM_SYSCOMMAND, c.command, 0);
        g_shellSeams.defaultWindowProc = kRealShellSeams.defaultWindowProc;
        EXPECT_EQ(result, c.passedOn ? kPassedOn : 0);
        EXPECT_EQ(g_passedOn, c.passedOn ? std::vector<UINT>{WM_SYSCOMMAND} : std::vector<UINT>{});
        EXPECT_EQ(TakeQuitMessages(), 0);
    }
}

TEST_F(ShellTest, QuitIsPostedOncePerRun)
{
    HWND window = MakeWindow(WS_POPUP, 0, 0, 40, 30);
    for (int i = 0; i < 3; ++i) {
        SendMessageW(window, WM_KEYDOWN, 'A', 0);
        RequestQuit(Run());
    }
    EXPECT_EQ(TakeQuitMessages(), 1);
}

struct MouseCase {
    const char* name;
    RunMode mode;
    POINT moves[3]; // client coordinates; the first one records the origin
    int moveCount;
    int endsAtMove; // index of the move that ends the run, or -1
};

TEST_F(ShellTest, MouseMovesEndOnlyTheSaverAndOnlyBeyondFourPixels)
{
    const MouseCase cases[] = {
        {"first move alone", RunMode::Saver, {{300, 200}}, 1, -1},
        {"four pixels on both axes", RunMode::Saver, {{10, 10}, {14, 6}, {6, 14}}, 3, -1},
        {"five to the right", RunMode::Saver, {{10, 10}, {14, 10}, {15, 10}}, 3, 2},
        {"five up", RunMode::Saver, {{10, 10}, {10, 5}}, 2, 1},
        {"five left of the origin", RunMode::Saver, {{10, 10}, {5, 10}}, 2, 1},
        // Coordinates left of or above the client area are negative, not 65534.
        {"negative client coordinates", RunMode::Saver, {{-2, -2}, {2, 2}}, 2, -1},
        {"development window", RunMode::Windowed, {{10, 10}, {200, 150}}, 2, -1},
        {"preview", RunMode::Preview, {{10, 10}, {-50, 90}}, 2, -1},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopingRun& run = NewRun(c.mode);
        HWND window = MakeWindow(WS_POPUP, 100, 80, 320, 240);
        for (int i = 0; i < c.moveCount; ++i) {
            const LPARAM pos = MAKELPARAM(static_cast<WORD>(c.moves[i].x), static_cast<WORD>(c.moves[i].y));
            EXPECT_EQ(SendMessageW(window, WM_MOUSEMOVE, 0, pos), 0);
            EXPECT_EQ(run.quitPosted, c.endsAtMove >= 0 && i >= c.endsAtMove) << "after move " << i;
        }
        // The origin is the first move, in screen coordinates, and stays.
        EXPECT_TRUE(run.mouseOriginSet);
        EXPECT_EQ(run.mouseOrigin.x, 100 + c.moves[0].x);
        EXPECT_EQ(run.mouseOrigin.y, 80 + c.moves[0].y);
    }
}

TEST_F(ShellTest, SaverSetsNoPointerShapeOtherModesTheClassArrow)
{
    const RunMode modes[] = {RunMode::Saver, RunMode::Windowed, RunMode::Preview};
    for (RunMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        NewRun(mode);
        HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 80, 60);
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        const LRESULT result =
            SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        if (mode == RunMode::Saver) {
            EXPECT_EQ(result, TRUE);
            EXPECT_EQ(GetCursor(), nullptr);
        } else {
            EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
        }
    }
}

// ---- size changes ----

TEST_F(ShellTest, SizeChangesReachTheRendererButMinimisingDoesNot)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 160, L"Glimmerfall (dev)");
    ASSERT_TRUE(window);
    ASSERT_TRUE(AttachRenderer(run, window));
    Renderer* renderer = run.rainWindows.back().renderer.get();
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(renderer->Width(), static_cast<uint32_t>(client.right));
    EXPECT_EQ(renderer->Height(), static_cast<uint32_t>(client.bottom));

    SetWindowPos(window, nullptr, 0, 0, 260, 190, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window, &client);
    ASSERT_GT(client.right, 0);
    EXPECT_EQ(renderer->Width(), static_cast<uint32_t>(client.right));
    EXPECT_EQ(renderer->Height(), static_cast<uint32_t>(client.bottom));
    EXPECT_TRUE(renderer->IsReady());
    const uint32_t width = renderer->Width(), height = renderer->Height();

    ShowWindow(window, SW_MINIMIZE);
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0); // as the system reports it, in case it did not
    EXPECT_EQ(renderer->Width(), width);
    EXPECT_EQ(renderer->Height(), height);
    ShowWindow(window, SW_RESTORE);
    EXPECT_EQ(renderer->Width(), width);
    EXPECT_EQ(renderer->Height(), height);
    EXPECT_TRUE(renderer->IsReady());
    EXPECT_TRUE(renderer->Frame(1.0f / 60.0f));
}

// ---- frame loop ----

// What the loop did, seen through ShellSeams: each frame with its step and what was to be seen at
// the time, and each wait's timeout. A thread timer plays the user; the loop dispatches it.
struct LoopFrame {
    Renderer* renderer;
    float step;
    bool windowIconic;
    bool displayOff;
    bool sessionHidden; // locked or disconnected
    bool userActed;     // the timer's action had happened
};
std::vector<LoopFrame> g_loopFrames;
std::vector<DWORD> g_waitTimeouts;
bool g_userActed = false;
HWND g_loopWindow = nullptr;
size_t g_framesAfterActing = 0; // the loop ends after this many frames once the timer has acted
// The run's windows as the first frame found them (the loop's teardown destroys them all).
struct WindowSeen {
    HWND window;
    RECT rect;
    bool visible, topmost;
    Renderer* renderer;
    uint32_t width, height;
};
std::vector<WindowSeen> g_windowsAtFirstFrame;
std::vector<HWND> g_watchedWindows;
std::vector<bool> g_watchedAliveAtFirstFrame;

// A loop that neither ends nor waits as it should must fail the test within seconds, not hang it
// until the test's timeout: past these many frames or waits (far more than any test needs; a wait
// is at most 100 ms) the watchdog ends the loop with its own exit code.
constexpr size_t kWatchdogFrames = 300;
constexpr size_t kWatchdogWaits = 50;
constexpr int kWatchdogExitCode = 99;
bool g_watchdogFired = false;

void WatchLoopPasses()
{
    if (g_watchdogFired || (g_loopFrames.size() <= kWatchdogFrames && g_waitTimeouts.size() <= kWatchdogWaits))
        return;
    g_watchdogFired = true;
    PostQuitMessage(kWatchdogExitCode);
}

void RecordWindowsAtFirstFrame()
{
    g_windowsAtFirstFrame.clear();
    for (const RainWindow& entry : g_run->rainWindows) {
        HWND window = entry.window;
        g_windowsAtFirstFrame.push_back({window, WindowRect(window), IsWindowVisible(window) != FALSE,
                                         (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
                                         entry.renderer.get(), entry.renderer->Width(), entry.renderer->Height()});
    }
    g_watchedAliveAtFirstFrame.clear();
    for (HWND window : g_watchedWindows)
        g_watchedAliveAtFirstFrame.push_back(IsWindow(window) != FALSE);
}

bool RecordingFrame(Renderer& renderer, float step)
{
    if (g_loopFrames.empty())
        RecordWindowsAtFirstFrame();
    g_loopFrames.push_back({&renderer, step, g_loopWindow && IsIconic(g_loopWindow) != FALSE,
                            g_run->display.displayOff, SessionHidesDrawing(g_run->session), g_userActed});
    size_t after = 0;
    for (const LoopFrame& f : g_loopFrames)
        after += f.userActed ? 1 : 0;
    if (after >= g_framesAfterActing)
        RequestQuit(*g_run);
    WatchLoopPasses();
    return kRealShellSeams.drawFrame(renderer, step);
}

void RecordingWait(DWORD timeoutMs)
{
    g_waitTimeouts.push_back(timeoutMs);
    WatchLoopPasses();
    kRealShellSeams.waitForMessages(timeoutMs);
}

// Ends a loop that dispatches messages but never reaches the seams.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    PostQuitMessage(kWatchdogExitCode);
}

void (*g_userAction)() = nullptr;
void CALLBACK ActAsUser(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    g_userAction();
    g_userActed = true;
}

constexpr size_t kNeverEndsByItself = SIZE_MAX;

// Runs the frame loop of `run` with the recording seams; `action` runs from a timer after
// `delayMs`, and the loop ends `framesAfterActing` frames after it.
int RunLoopWithUser(LoopingRun& run, void (*action)(), UINT delayMs, size_t framesAfterActing)
{
    g_loopFrames.clear();
    g_waitTimeouts.clear();
    g_watchdogFired = false;
    g_userActed = false;
    g_userAction = action;
    g_framesAfterActing = framesAfterActing;
    g_windowsAtFirstFrame.clear();
    g_shellSeams.drawFrame = RecordingFrame;
    g_shellSeams.waitForMessages = RecordingWait;
    const UINT_PTR act = SetTimer(nullptr, 0, delayMs, ActAsUser);
    const UINT_PTR giveUp = SetTimer(nullptr, 0, 20000, GiveUp);
    const int code = RunFrameLoop(run);
    KillTimer(nullptr, act);
    KillTimer(nullptr, giveUp);
    return code;
}

// Loose: a loop that spun instead of waiting would pass thousands of times in this while.
constexpr size_t kMostWaitsWhileHidden = 40;

// While nothing could be seen the loop waited, looking again every 100 ms.
void ExpectTheLoopWaitedWhileHidden()
{
    EXPECT_GE(g_waitTimeouts.size(), 1u);
    EXPECT_LE(g_waitTimeouts.size(), kMostWaitsWhileHidden);
    const std::set<DWORD> timeouts(g_waitTimeouts.begin(), g_waitTimeouts.end());
    EXPECT_EQ(timeouts, std::set<DWORD>{100}) << "the hidden loop looks again every 100 ms";
}

TEST_F(ShellTest, LoopEndsOnInputTearsDownAndShowsThePointerAgain)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    UseMonitorSeams(FakeMonitors);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    const std::vector<HWND> windows = RainWindowsOf(Run());

    PostMessageW(windows[1], WM_KEYDOWN, 'Q', 0);
    EXPECT_EQ(RunFrameLoop(Run()), 0);
    EXPECT_TRUE(Run().rainWindows.empty());
    for (HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, RenderersThatCannotDrawEndTheLoopWithOneQuit)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    g_shellSeams.initRenderer = NeverReadyInit;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(AttachRenderer(run, MakeWindow(WS_POPUP, 0, 0, 40, 30)));

    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, kNeverEndsByItself), 0);
    EXPECT_FALSE(g_watchdogFired) << "the loop went on with renderers that cannot draw";
    EXPECT_TRUE(run.rainWindows.empty());
    EXPECT_EQ(TakeQuitMessages(), 0) << "a second quit message was posted";
}

// ---- drawing only what can be seen ----

TEST_F(ShellTest, NothingIsDrawnWhileMinimisedAndTheRainGoesOnWithOneCappedStep)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    g_loopWindow = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 160, L"Glimmerfall (dev)");
    ASSERT_TRUE(g_loopWindow);
    ASSERT_TRUE(AttachRenderer(run, g_loopWindow));
    ShowWindow(g_loopWindow, SW_MINIMIZE);

    EXPECT_EQ(RunLoopWithUser(run, [] { ShowWindow(g_loopWindow, SW_RESTORE); }, 400, 3), 0);
    ASSERT_GE(g_loopFrames.size(), 3u);
    for (const LoopFrame& f : g_loopFrames) {
        EXPECT_TRUE(f.userActed) << "drawn while minimised";
        EXPECT_FALSE(f.windowIconic);
    }
    EXPECT_GT(g_loopFrames[0].step, 0.0f);
    EXPECT_LE(g_loopFrames[0].step, 0.1f) << "the first step after restoring is capped";
    ExpectTheLoopWaitedWhileHidden();
    g_loopWindow = nullptr;
}

TEST_F(ShellTest, SizeMessageSayingMinimisedHidesTheWindowUntilTheNextSize)
{
    NewRun(RunMode::Windowed);
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 120, 90);
    EXPECT_TRUE(WindowCanBeSeen(window));
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(WindowCanBeSeen(window)) << "Wine need not report IsIconic for a WM_SIZE alone";
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90));
    EXPECT_TRUE(WindowCanBeSeen(window));
    ShowWindow(window, SW_HIDE);
    EXPECT_FALSE(WindowCanBeSeen(window));
}

// The notification the system sends for GUID_CONSOLE_DISPLAY_STATE (0 off, 1 on, 2 dimmed).
struct DisplayStateMessage {
    GUID setting;
    DWORD length;
    DWORD state;
};
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
static_assert(offsetof(POWERBROADCAST_SETTING, Data) == offsetof(DisplayStateMessage, state), "same layout");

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

// ---- the session: locked or disconnected, nothing is drawn ----

std::vector<std::string> SessionLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = text.find("session: "); at != std::string::npos; at = text.find("session: ", at + 1))
        lines.push_back(text.substr(at, text.find_first_of("\r\n", at) - at));
    return lines;
}

TEST_F(ShellTest, SessionChangesDecideWhetherTheRunDraws)
{
    using Lines = std::vector<std::string>;
    struct {
        const char* name;
        WPARAM event;
        bool hiddenAfter;
        Lines lines;
    } const steps[] = {
        {"lock", WTS_SESSION_LOCK, true, {"session: locked, drawing stops"}},
        {"lock again", WTS_SESSION_LOCK, true, {}},
        {"unlock", WTS_SESSION_UNLOCK, false, {"session: unlocked", "session: drawing resumes"}},
        {"unlock again", WTS_SESSION_UNLOCK, false, {}},
        {"console disconnect", WTS_CONSOLE_DISCONNECT, true, {"session: console disconnected, drawing stops"}},
        {"console connect", WTS_CONSOLE_CONNECT, false, {"session: console connected", "session: drawing resumes"}},
        {"remote disconnect", WTS_REMOTE_DISCONNECT, true, {"session: remote disconnected, drawing stops"}},
        {"remote connect", WTS_REMOTE_CONNECT, false, {"session: remote connected", "session: drawing resumes"}},
        {"logon changes nothing", WTS_SESSION_LOGON, false, {}},
        // A locked session left remotely and taken back at the console stays locked until unlocked.
        {"lock before leaving", WTS_SESSION_LOCK, true, {"session: locked, drawing stops"}},
        {"remote disconnect while locked", WTS_REMOTE_DISCONNECT, true, {"session: remote disconnected"}},
        {"console connect, still locked", WTS_CONSOLE_CONNECT, true, {"session: console connected"}},
        {"unlock at last", WTS_SESSION_UNLOCK, false, {"session: unlocked", "session: drawing resumes"}},
    };
    for (RunMode mode : {RunMode::Saver, RunMode::Windowed, RunMode::Preview}) {
        SCOPED_TRACE(static_cast<int>(mode));
        NewRun(mode);
        HWND window = MakeWindow(WS_POPUP, 0, 0, 40, 30);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const LogTail log;
            EXPECT_EQ(SendMessageW(window, WM_WTSSESSION_CHANGE, step.event, 1), 0);
            EXPECT_EQ(SessionHidesDrawing(Run().session), step.hiddenAfter);
            EXPECT_EQ(SessionLines(log.Text()), step.lines);
        }
    }
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, NothingIsDrawnWhileTheSessionIsLocked)
{
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors);
    ASSERT_TRUE(CreateSaverWindows(Run()));
    SendMessageW(Run().rainWindows[0].window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);

    const auto unlock = [] { SendMessageW(g_run->rainWindows[0].window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1); };
    EXPECT_EQ(RunLoopWithUser(Run(), unlock, 400, 3), 0);
    EXPECT_FALSE(g_watchdogFired);
    size_t drawnWhileLocked = 0;
    for (const LoopFrame& f : g_loopFrames)
        drawnWhileLocked += f.sessionHidden || !f.userActed ? 1 : 0;
    EXPECT_EQ(drawnWhileLocked, 0u);
    ASSERT_GE(g_loopFrames.size(), 3u) << "drawing did not resume after the unlock";
    EXPECT_LE(g_loopFrames[0].step, 0.1f) << "the rain goes on where it stopped";
    ExpectTheLoopWaitedWhileHidden();
}

// What the session registration seams were asked, and whether the window was still alive then.
struct SessionCall {
    bool registering;
    HWND window;
    bool alive;
};
std::vector<SessionCall> g_sessionCalls;
bool g_sessionRegistrationFails = false;

bool RecordingRegisterSession(HWND window)
{
    g_sessionCalls.push_back({true, window, IsWindow(window) != FALSE});
    if (g_sessionRegistrationFails)
        SetLastError(ERROR_ACCESS_DENIED);
    return !g_sessionRegistrationFails;
}

void RecordingUnregisterSession(HWND window) { g_sessionCalls.push_back({false, window, IsWindow(window) != FALSE}); }

// The run registers its first window, moves the registration to the new first window when a monitor
// change replaces it (dropping the old one while that window still exists) and drops it at the end.
// A registration that fails is logged once per run, and the run draws as before.
TEST_F(ShellTest, SessionRegistrationFollowsTheFirstWindowAndItsFailureIsLoggedOnce)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "registration fails" : "registration works");
        NewRun(RunMode::Saver);
        g_sessionCalls.clear();
        g_sessionRegistrationFails = fails;
        g_shellSeams.registerSession = RecordingRegisterSession;
        g_shellSeams.unregisterSession = RecordingUnregisterSession;
        g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
        UseMonitorSeams(FakeMonitors);
        ASSERT_TRUE(CreateSaverWindows(Run()));
        const HWND firstBefore = Run().rainWindows[0].window;
        g_fakeMonitors = {{400, 0, 496, 72}}; // neither window stays
        SendMessageW(firstBefore, WM_DISPLAYCHANGE, 32, MAKELPARAM(496, 136));

        const LogTail log;
        EXPECT_EQ(RunLoopWithUser(Run(), [] {}, 1, 2), 0);
        EXPECT_FALSE(g_watchdogFired);
        EXPECT_GE(g_loopFrames.size(), 2u) << "the registration changed the drawing";
        ASSERT_EQ(g_windowsAtFirstFrame.size(), 1u);
        const HWND firstAfter = g_windowsAtFirstFrame[0].window;
        ASSERT_NE(firstAfter, firstBefore);

        std::vector<SessionCall> expected = {{true, firstBefore, true}};
        if (!fails)
            expected.push_back({false, firstBefore, true});
        expected.push_back({true, firstAfter, true});
        if (!fails)
            expected.push_back({false, firstAfter, true});
        ASSERT_EQ(g_sessionCalls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_sessionCalls[i].registering, expected[i].registering);
            EXPECT_EQ(g_sessionCalls[i].window, expected[i].window);
            EXPECT_TRUE(g_sessionCalls[i].alive) << "a registration outlived its window";
        }
        const std::vector<std::string> failed = {"session: WTSRegisterSessionNotification failed, GetLastError=5"};
        EXPECT_EQ(SessionLines(log.Text()), fails ? failed : std::vector<std::string>{});
    }
    g_sessionRegistrationFails = false;
}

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

TEST_F(ShellTest, MonitorChangeThatLeavesNoRendererEndsTheRunAsAFailedStart)
{
    g_fakeMonitors = {{0, 0, 160, 120}};
    UseMonitorSeams(FakeMonitors, RecordingInit);
    LoopingRun& run = Run();
    ASSERT_TRUE(CreateSaverWindows(run));
    const HWND first = run.rainWindows[0].window;
    g_fakeMonitors = {{10, 10, 210, 110}, {300, 0, 400, 80}}; // neither matches; both renderers fail
    g_failingInit = -2;
    SendMessageW(first, WM_DISPLAYCHANGE, 32, MAKELPARAM(400, 100));

    LogTail log;
    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, kNeverEndsByItself), 1);
    EXPECT_FALSE(g_watchdogFired) << "the run went on without a renderer";
    EXPECT_NE(log.Text().find("window/renderer init failed (mode=1)"), std::string::npos) << log.Text();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(run.rainWindows.empty());
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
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

// ---- frame pacing ----

// A loop on a fake clock: each frame takes kFakeDrawTicks and each deadline wait returns when its
// time is up, or (at the wait numbered g_inputAtWait) a third of the way, after g_inputAction posted
// a message as input would. So the test sees exactly when frames were drawn and which waits were asked.
constexpr int64_t kFakeDrawTicks = 20000; // 2 ms
constexpr int64_t kFakeStart = 1000000000;
int64_t g_fakeClock = 0;
struct PacedPass {
    bool frame;     // a frame, else a deadline wait
    int64_t at;     // the fake clock when it began
    int64_t ticks;  // the wait asked for
    float step;     // the frame's step
    uint32_t interval; // the frame's sync interval
    bool afterInput;
};
std::vector<PacedPass> g_paced;
size_t g_pacedFrames = 0;        // the loop ends after this many frames
size_t g_inputAtWait = SIZE_MAX; // the wait cut short by input
void (*g_inputAction)() = nullptr;
bool g_inputDone = false;
PowerStatusFields g_fakePower = {1, 1, 0};
std::vector<uint32_t> g_fakeRefresh; // by the run's window order; 0 for other windows
size_t g_refreshReads = 0;

size_t CountPaced(bool frames)
{
    size_t n = 0;
    for (const PacedPass& p : g_paced)
        n += p.frame == frames ? 1 : 0;
    return n;
}

void WatchPacedPasses()
{
    if (g_paced.size() == 1000)
        PostQuitMessage(kWatchdogExitCode); // a loop that never waits or never ends
}

int64_t FakeClock() { return g_fakeClock; }

bool FakeFrame(Renderer& renderer, float step)
{
    g_paced.push_back({true, g_fakeClock, 0, step, renderer.SyncInterval(), g_inputDone});
    g_fakeClock += kFakeDrawTicks;
    if (CountPaced(true) == g_pacedFrames)
        RequestQuit(*g_run);
    WatchPacedPasses();
    return true;
}

void FakeDeadlineWait(int64_t ticks)
{
    const bool input = CountPaced(false) == g_inputAtWait;
    g_paced.push_back({false, g_fakeClock, ticks, 0.0f, 0, g_inputDone});
    if (input) {
        g_inputAction();
        g_inputDone = true;
        g_fakeClock += ticks / 3;
    } else {
        g_fakeClock += std::max<int64_t>(ticks, 0);
    }
    WatchPacedPasses();
}

bool FakePowerStatus(PowerStatusFields& status)
{
    status = g_fakePower;
    return true;
}

uint32_t FakeRefresh(HWND window)
{
    ++g_refreshReads;
    for (size_t i = 0; g_run && i < g_run->rainWindows.size() && i < g_fakeRefresh.size(); ++i)
        if (g_run->rainWindows[i].window == window)
            return g_fakeRefresh[i];
    return 0;
}

void UsePacingSeams()
{
    g_shellSeams.readPowerStatus = FakePowerStatus;
    g_shellSeams.monitorRefreshRate = FakeRefresh;
}

// Runs the frame loop of `run` on the fake clock until `frames` frames were drawn.
int RunPacedLoop(LoopingRun& run, size_t frames, bool (*draw)(Renderer&, float) = FakeFrame)
{
    g_paced.clear();
    g_pacedFrames = frames;
    g_fakeClock = kFakeStart;
    g_inputDone = false;
    g_refreshReads = 0;
    UsePacingSeams();
    g_shellSeams.readClock = FakeClock;
    g_shellSeams.drawFrame = draw;
    g_shellSeams.waitForDeadline = FakeDeadlineWait;
    return RunFrameLoop(run);
}

Settings PacingSettings(int32_t frameRate, int32_t powerSaver)
{
    Settings settings;
    settings.frameRate = frameRate;
    settings.powerSaverOnBattery = powerSaver;
    return settings;
}

// A window with a renderer that is never initialised (the fake frames draw nothing).
void AttachPacedWindows(LoopingRun& run, size_t count, HWND (*make)(int index))
{
    g_shellSeams.initRenderer = NeverReadyInit;
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(AttachRenderer(run, make(static_cast<int>(i))));
}

class PacingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        g_fakePower = {1, 1, 0};
        g_fakeRefresh = {60, 60, 60, 60};
        g_inputAtWait = SIZE_MAX;
        g_inputAction = nullptr;
        self_ = this;
    }
    void TearDown() override
    {
        self_ = nullptr;
        ShellTest::TearDown();
    }
    void AttachWindows(size_t count)
    {
        AttachPacedWindows(Run(), count, [](int i) { return self_->MakeWindow(WS_POPUP, 200 * i, 0, 40, 30); });
    }
    static PacingTest* self_;
};
PacingTest* PacingTest::self_ = nullptr;

TEST_F(PacingTest, LoopWaitsForEachFramesDeadlineAtTheTargetRate)
{
    struct {
        const char* name;
        int32_t frameRate, powerSaver;
        PowerStatusFields power;
        int64_t period;
    } const cases[] = {
        {"the default on mains", GF_FRAME_RATE_UP_TO_60, 1, {1, 1, 0}, 166666},
        {"the default on battery", GF_FRAME_RATE_UP_TO_60, 1, {0, 0, 0}, 333333},
        {"the default with battery saver", GF_FRAME_RATE_UP_TO_60, 1, {1, 1, 1}, 333333},
        {"on battery with the power saver off", GF_FRAME_RATE_UP_TO_60, 0, {0, 0, 0}, 166666},
        {"30 a second on mains", GF_FRAME_RATE_30, 1, {1, 1, 0}, 333333},
        {"the display's rate, 60 Hz", GF_FRAME_RATE_DISPLAY, 1, {1, 1, 0}, 166666},
    };
    constexpr size_t kFrames = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewRun(RunMode::Windowed, PacingSettings(c.frameRate, c.powerSaver));
        g_fakePower = c.power;
        AttachWindows(1);
        ASSERT_EQ(RunPacedLoop(Run(), kFrames), 0);

        ASSERT_EQ(CountPaced(true), kFrames);
        EXPECT_EQ(CountPaced(false), kFrames - 1) << "one wait between two frames, none repeated";
        size_t frame = 0;
        for (const PacedPass& p : g_paced) {
            if (!p.frame) {
                EXPECT_EQ(p.ticks, c.period - kFakeDrawTicks) << "the rest of the frame";
                continue;
            }
            EXPECT_EQ(p.at, kFakeStart + static_cast<int64_t>(frame) * c.period) << "frame " << frame;
            if (frame > 0) { // the rain moves by the time that passed
                EXPECT_NEAR(p.step, c.period / 1e7, 1e-6) << "frame " << frame;
            }
            ++frame;
        }
    }
}

TEST_F(PacingTest, SlowFramesAreNotFollowedByWaits)
{
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    // Frames of 20 ms at a 60 fps target: always late, so never a wait, not even a zero-length one.
    const auto slowFrame = [](Renderer& r, float step) {
        const bool ok = FakeFrame(r, step);
        g_fakeClock += 200000 - kFakeDrawTicks;
        return ok;
    };
    ASSERT_EQ(RunPacedLoop(Run(), 10, slowFrame), 0);
    EXPECT_EQ(CountPaced(true), 10u);
    EXPECT_EQ(CountPaced(false), 0u);
}

// Input that arrives while the loop waits for a deadline is handled before anything else.
TEST_F(PacingTest, InputDuringAWaitIsHandledAtOnce)
{
    const int64_t period = 166666;

    // A key that ends the run: no frame and no wait after it.
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    g_inputAtWait = 2;
    g_inputAction = [] { PostMessageW(g_run->rainWindows[0].window, WM_KEYDOWN, VK_ESCAPE, 0); };
    EXPECT_EQ(RunPacedLoop(Run(), 100), 0);
    EXPECT_EQ(CountPaced(true), 3u);
    for (const PacedPass& p : g_paced)
        EXPECT_FALSE(p.afterInput) << (p.frame ? "a frame" : "a wait") << " after the key that ended the run";

    // A display change: served at once (the refresh rate is read again and the interval follows),
    // then the loop waits out the rest of the frame and draws on time.
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    g_inputAtWait = 1;
    g_inputAction = [] {
        g_fakeRefresh[0] = 120;
        PostMessageW(g_run->rainWindows[0].window, WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480));
    };
    EXPECT_EQ(RunPacedLoop(Run(), 4), 0);
    EXPECT_EQ(g_refreshReads, 2u) << "at the start and after the display change";
    ASSERT_EQ(g_paced.size(), 8u);
    EXPECT_EQ(g_paced[0].interval, 1u) << "60 Hz";
    const int64_t waited = period - kFakeDrawTicks;
    EXPECT_FALSE(g_paced[3].frame);
    EXPECT_EQ(g_paced[3].ticks, waited) << "the wait cut short";
    EXPECT_FALSE(g_paced[4].frame);
    EXPECT_EQ(g_paced[4].ticks, waited - waited / 3) << "the rest of it, no more";
    EXPECT_TRUE(g_paced[5].frame);
    EXPECT_EQ(g_paced[5].at, kFakeStart + 2 * period) << "drawn at its deadline";
    EXPECT_EQ(g_paced[5].interval, 2u) << "120 Hz";
}

TEST_F(PacingTest, EachWindowPresentsAtItsMonitorsIntervalAndTheLoopAtTheFastestTarget)
{
    struct {
        const char* name;
        int32_t frameRate;
        PowerStatusFields power;
        uint32_t intervals[4]; // on monitors of 60, 144, 240 Hz and the hardware default (0)
        uint32_t targetFps;
    } const cases[] = {
        {"up to 60", GF_FRAME_RATE_UP_TO_60, {1, 1, 0}, {1, 2, 4, 1}, 60},
        {"the display's rate", GF_FRAME_RATE_DISPLAY, {1, 1, 0}, {1, 1, 1, 1}, 240},
        {"30 a second", GF_FRAME_RATE_30, {1, 1, 0}, {2, 4, 4, 2}, 30},
        {"up to 60 on battery", GF_FRAME_RATE_UP_TO_60, {0, 0, 0}, {2, 4, 4, 2}, 30},
        {"the display's rate with battery saver", GF_FRAME_RATE_DISPLAY, {1, 1, 1}, {2, 4, 4, 2}, 30},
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
        RetargetPacing(Run());
        EXPECT_FALSE(Run().pacingChanged);
        EXPECT_EQ(Run().targetFps, c.targetFps);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Run().rainWindows[i].renderer->SyncInterval(), c.intervals[i]) << "window " << i;
    }
}

// What the system sends for a power setting: the setting's GUID and a DWORD.
void SendPowerSetting(HWND window, const GUID& setting, DWORD value)
{
    DisplayStateMessage message = {setting, sizeof(DWORD), value};
    SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&message));
}

// The "power:" lines of a log text.
std::vector<std::string> PowerLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = text.find("power: "); at != std::string::npos; at = text.find("power: ", at + 1))
        lines.push_back(text.substr(at, text.find_first_of("\r\n", at) - at));
    return lines;
}

TEST_F(PacingTest, PowerChangesReachThePacingWithOneLogLineEach)
{
    const GUID acDcPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
    const GUID powerSavingStatus = {0xe00958c0, 0xc213, 0x4ace, {0xac, 0x77, 0xfe, 0xcc, 0xed, 0x2e, 0xee, 0xa5}};
    const GUID monitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    enum Send { StatusChange, Setting, Resume };
    struct {
        const char* name;
        Send send;
        const GUID* setting;
        PowerStatusFields power;
        const char* line; // the one line logged, or null
        uint32_t targetFps;
    } const steps[] = {
        {"unplugged", StatusChange, nullptr, {0, 0, 0}, "power: on battery, at most 30 frames a second", 30},
        {"the same status again", StatusChange, nullptr, {0, 0, 0}, nullptr, 30},
        {"another setting", Setting, &monitorPowerOn, {1, 1, 0}, nullptr, 30},
        {"a wake-up", Resume, nullptr, {1, 1, 0}, nullptr, 30},
        {"plugged in", Setting, &acDcPowerSource, {1, 1, 0}, "power: on mains", 60},
        {"battery saver on", Setting, &powerSavingStatus, {1, 1, 1}, "power: battery saver on, at most 30 frames a second", 30},
        {"unplugged with battery saver", StatusChange, nullptr, {0, 0, 1}, "power: on battery, at most 30 frames a second", 30},
        {"the line unknown, no battery", Setting, &acDcPowerSource, {255, 128, 0}, "power: on mains", 60},
    };
    NewRun(RunMode::Windowed);
    AttachWindows(1);
    UsePacingSeams();
    UpdatePowerSource(Run());
    RetargetPacing(Run());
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
        if (step.line)
            EXPECT_EQ(lines, std::vector<std::string>{step.line});
        else
            EXPECT_TRUE(lines.empty()) << lines.front();
        EXPECT_EQ(Run().pacingChanged, step.line != nullptr);
        if (Run().pacingChanged)
            RetargetPacing(Run());
        EXPECT_EQ(Run().targetFps, step.targetFps);
    }

    // With the power saver off the battery is noted and changes nothing.
    NewRun(RunMode::Windowed, PacingSettings(GF_FRAME_RATE_UP_TO_60, 0));
    AttachWindows(1);
    g_fakePower = {0, 0, 0};
    const LogTail log;
    UpdatePowerSource(Run());
    RetargetPacing(Run());
    EXPECT_EQ(PowerLines(log.Text()), std::vector<std::string>{"power: on battery, the power saver is off"});
    EXPECT_EQ(Run().targetFps, 60u);
}

// Every window renderer says at its end how many frames it drew over how long; a headless one not.
TEST_F(PacingTest, WindowRendererLogsItsFramesAtTheEnd)
{
    LoopingRun& run = NewRun(RunMode::Windowed);
    g_loopWindow = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 160, 120);
    ASSERT_TRUE(AttachRenderer(run, g_loopWindow));
    const LogTail log;
    EXPECT_EQ(RunLoopWithUser(run, [] {}, 1, 6), 0);
    g_loopWindow = nullptr;
    const std::string text = log.Text();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, std::regex("frames: (\\d+) in (\\d+\\.\\d) s\r?\n"))) << text;
    EXPECT_EQ(std::stoull(found[1].str()), g_loopFrames.size());
    EXPECT_LT(std::stod(found[2].str()), 30.0);
    EXPECT_EQ(text.find("frames: ", static_cast<size_t>(found.position(0)) + 1), std::string::npos)
        << "one line per renderer";

    Renderer headless;
    ASSERT_TRUE(headless.InitHeadless(32, 24, Settings(), 1));
    ASSERT_TRUE(headless.Frame(1.0f / 60));
    const LogTail headlessLog;
    headless.Shutdown();
    EXPECT_EQ(headlessLog.Text().find("frames: "), std::string::npos);
}

// The real deadline wait: it ends when its time is up or at once for a message, and never waits
// for nothing. A thread timer 10 s away bounds every case, so a wait that never ends fails the test
// instead of hanging it; the bounds below are that generous.
TEST(FrameTimer, EndsAtItsTimeOrAtTheFirstMessage)
{
    struct {
        const char* name;
        int64_t ticks;
        bool messageFirst;
    } const cases[] = {
        {"2 ms, nothing queued", 20000, false},
        {"20 s, a message queued", 200000000, true},
        {"nothing to wait for", 0, false},
        {"a deadline passed", -5000, false},
    };
    FrameTimer timer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeQuitMessages();
        const UINT_PTR watchdog = SetTimer(nullptr, 0, 10000, nullptr);
        if (c.messageFirst)
            PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        const ULONGLONG started = GetTickCount64();
        timer.WaitOrInput(c.ticks);
        const ULONGLONG took = GetTickCount64() - started;
        KillTimer(nullptr, watchdog);
        EXPECT_LT(took, 5000u) << "woken only by the watchdog";
        MSG msg;
        EXPECT_EQ(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE) != FALSE, c.messageFirst)
            << "the message stays for the loop to serve";
    }
}

TEST(FrameStep, IsTheCounterTimeCappedAtATenthOfASecond)
{
    const int64_t hz = 10000000;
    struct {
        int64_t ticks;
        float seconds;
    } const cases[] = {
        {0, 0.0f},
        {hz / 40, 0.025f},
        {hz / 10, 0.1f},
        {2 * hz, 0.1f},    // after a pause of two seconds
        {-hz / 100, -0.01f}, // not limited from below
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FrameStepSeconds(c.ticks, hz), c.seconds) << c.ticks;
    const float capped = FrameStepSeconds(2 * hz, hz);
    uint32_t bits;
    std::memcpy(&bits, &capped, sizeof(bits));
    EXPECT_EQ(bits, 0x3DCCCCCDu);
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
