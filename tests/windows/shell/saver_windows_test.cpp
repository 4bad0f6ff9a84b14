// saver_windows_test.cpp - the shell in process: saver windows per monitor (with monitors and
// failing renderers stood in through SaverSeams), the input rules of SaverWndProc, size changes,
// the teardown and the frame loop's end. Runs under Wine on the test bench; the renderers that are
// real draw into small windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/frame_loop.h"
#include "render/renderer.h"
#include "shell/saver_windows.h"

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

// ---- stand-ins for SaverSeams ----

std::vector<RECT> g_fakeMonitors;
void FakeMonitors(std::vector<RECT>& rects) { rects = g_fakeMonitors; }
void NoMonitors(std::vector<RECT>&) {}

// What the renderer stand-ins saw of each window they were asked to initialise.
struct InitCall {
    HWND window;
    RECT rect;
    bool visible;
};
std::vector<InitCall> g_initCalls;
int g_failingInit = -1; // index of the call that fails; -1 none, -2 every call

bool RecordingInit(Renderer& renderer, HWND window, const Settings& settings)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int index = static_cast<int>(g_initCalls.size());
    g_initCalls.push_back({window, rect, IsWindowVisible(window) != FALSE});
    if (g_failingInit == -2 || g_failingInit == index)
        return false;
    return kRealSaverSeams.initRenderer(renderer, window, settings);
}

// A renderer that is "attached" without being initialised: its Frame returns false at once.
bool NeverReadyInit(Renderer&, HWND, const Settings&) { return true; }

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterWindowClassOnce(Instance());
        ResetShellState();
        cursorCountAtStart_ = CursorDisplayCount();
        g_fakeMonitors.clear();
        g_initCalls.clear();
        g_failingInit = -1;
    }

    void TearDown() override
    {
        DestroyAll();
        for (HWND window : extraWindows_)
            if (IsWindow(window))
                DestroyWindow(window);
        g_saverSeams = kRealSaverSeams;
        while (CursorDisplayCount() < cursorCountAtStart_)
            ShowCursor(TRUE);
        ResetShellState();
    }

    static void ResetShellState()
    {
        TakeQuitMessages();
        g_quitPosted = false;
        g_mouseOriginSet = false;
        g_mouseOrigin = {0, 0};
        g_runMode = RunMode::Saver;
    }

    // A window of the shell's class without a renderer, not shown (so no system mouse moves).
    HWND MakeWindow(DWORD style, int x, int y, int width, int height)
    {
        HWND window = CreateWindowExW(0, kWindowClassName, L"test", style, x, y, width, height,
                                      nullptr, nullptr, Instance(), nullptr);
        extraWindows_.push_back(window);
        return window;
    }

    int cursorCountAtStart_ = 0;
    std::vector<HWND> extraWindows_;
};

// ---- saver windows, one per monitor ----

TEST_F(ShellTest, SaverMakesOneTopmostPopupPerMonitorEachWithItsRenderer)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    g_saverSeams.collectMonitors = FakeMonitors;

    ASSERT_TRUE(CreateSaverWindows(Instance(), Settings()));
    ASSERT_EQ(g_windows.size(), 2u);
    ASSERT_EQ(g_renderers.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        HWND window = g_windows[i];
        SCOPED_TRACE(i);
        RECT rect = {};
        GetWindowRect(window, &rect);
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
        EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(g_renderers[i].get()));
        EXPECT_TRUE(g_renderers[i]->IsReady());
        EXPECT_EQ(g_renderers[i]->Width(), static_cast<uint32_t>(rect.right - rect.left));
    }
    EXPECT_EQ(GetForegroundWindow(), g_windows[0]);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_ - 1);
    EXPECT_EQ(TakeQuitMessages(), 0);

    // Teardown: every window goes, and the several WM_DESTROYs post one quit message in all.
    const std::vector<HWND> windows = g_windows;
    DestroyAll();
    EXPECT_TRUE(g_windows.empty());
    EXPECT_TRUE(g_renderers.empty());
    for (HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(TakeQuitMessages(), 1);

    DestroyAll(); // empty lists: nothing happens
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, MonitorWhoseRendererFailsIsDroppedAndTheOthersRun)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}, {340, 0, 420, 60}};
    g_saverSeams = {FakeMonitors, RecordingInit};
    g_failingInit = 0;

    ASSERT_TRUE(CreateSaverWindows(Instance(), Settings()));
    ASSERT_EQ(g_initCalls.size(), 3u);
    EXPECT_FALSE(g_initCalls[0].visible) << "shown before its renderer was ready";
    EXPECT_FALSE(IsWindow(g_initCalls[0].window));
    ASSERT_EQ(g_windows.size(), 2u);
    EXPECT_EQ(g_windows[0], g_initCalls[1].window);
    EXPECT_EQ(g_windows[1], g_initCalls[2].window);
    EXPECT_EQ(GetForegroundWindow(), g_windows[0]);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_ - 1);
    // Destroying the failed window must not end the run of the others.
    EXPECT_FALSE(g_quitPosted);
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, EveryRendererFailingLeavesNoWindowAndThePointerVisible)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    g_saverSeams = {FakeMonitors, RecordingInit};
    g_failingInit = -2;

    EXPECT_FALSE(CreateSaverWindows(Instance(), Settings()));
    ASSERT_EQ(g_initCalls.size(), 2u);
    for (const InitCall& call : g_initCalls) {
        EXPECT_FALSE(call.visible);
        EXPECT_FALSE(IsWindow(call.window));
    }
    EXPECT_TRUE(g_windows.empty());
    EXPECT_TRUE(g_renderers.empty());
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
}

TEST_F(ShellTest, FailedSaverStartExitsWithOneAndLogsTheMode)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring logPath = std::wstring(temp) + L"Glimmerfall.log";
    auto readLog = [&] {
        std::string text;
        if (FILE* f = _wfopen(logPath.c_str(), L"rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    };
    const size_t logSizeBefore = readLog().size();
    g_fakeMonitors = {{0, 0, 160, 120}};
    g_saverSeams = {FakeMonitors, RecordingInit};
    g_failingInit = -2;

    EXPECT_EQ(RunLoopingMode(Instance(), RunMode::Saver, nullptr, Settings()), 1);
    EXPECT_NE(readLog().find("window/renderer init failed (mode=1)", logSizeBefore), std::string::npos);
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
}

TEST_F(ShellTest, WithoutReadableMonitorsThePrimaryScreenStandsIn)
{
    g_saverSeams = {NoMonitors, RecordingInit};
    g_failingInit = -2; // no renderer needed to see the rectangle

    EXPECT_FALSE(CreateSaverWindows(Instance(), Settings()));
    ASSERT_EQ(g_initCalls.size(), 1u);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_TRUE(SameRect(g_initCalls[0].rect, screen)) << Describe(g_initCalls[0].rect);
}

TEST_F(ShellTest, RealMonitorEnumerationGivesFullMonitorRectangles)
{
    std::vector<RECT> rects;
    kRealSaverSeams.collectMonitors(rects);
    ASSERT_FALSE(rects.empty());
    // The primary monitor is among them, as a whole (not its work area).
    const RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    bool found = false;
    for (const RECT& r : rects)
        found = found || SameRect(r, primary);
    EXPECT_TRUE(found);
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
        ResetShellState();
        g_runMode = c.mode;
        HWND window = MakeWindow(WS_OVERLAPPEDWINDOW, 100, 80, 200, 150);
        SendMessageW(window, c.message, c.wParam, c.lParam);
        EXPECT_EQ(TakeQuitMessages(), c.ends ? 1 : 0);
        EXPECT_EQ(g_quitPosted, c.ends);
        EXPECT_TRUE(IsWindow(window)) << "closing is left to the teardown";
    }
}

TEST_F(ShellTest, QuitIsPostedOncePerProcess)
{
    HWND window = MakeWindow(WS_POPUP, 0, 0, 40, 30);
    for (int i = 0; i < 3; ++i) {
        SendMessageW(window, WM_KEYDOWN, 'A', 0);
        RequestQuit();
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
        ResetShellState();
        g_runMode = c.mode;
        HWND window = MakeWindow(WS_POPUP, 100, 80, 320, 240);
        for (int i = 0; i < c.moveCount; ++i) {
            const LPARAM pos = MAKELPARAM(static_cast<WORD>(c.moves[i].x), static_cast<WORD>(c.moves[i].y));
            EXPECT_EQ(SendMessageW(window, WM_MOUSEMOVE, 0, pos), 0);
            EXPECT_EQ(g_quitPosted, c.endsAtMove >= 0 && i >= c.endsAtMove) << "after move " << i;
        }
        // The origin is the first move, in screen coordinates, and stays.
        EXPECT_TRUE(g_mouseOriginSet);
        EXPECT_EQ(g_mouseOrigin.x, 100 + c.moves[0].x);
        EXPECT_EQ(g_mouseOrigin.y, 80 + c.moves[0].y);
    }
}

TEST_F(ShellTest, SaverSetsNoPointerShapeOtherModesTheClassArrow)
{
    const RunMode modes[] = {RunMode::Saver, RunMode::Windowed, RunMode::Preview};
    for (RunMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        g_runMode = mode;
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
    g_runMode = RunMode::Windowed;
    HWND window = CreateWindowExW(0, kWindowClassName, L"Glimmerfall (dev)", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  20, 20, 200, 160, nullptr, nullptr, Instance(), nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(AttachRenderer(window, Settings()));
    Renderer* renderer = g_renderers.back().get();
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

TEST_F(ShellTest, LoopEndsOnInputTearsDownAndShowsThePointerAgain)
{
    g_fakeMonitors = {{0, 0, 160, 120}, {200, 40, 328, 136}};
    g_saverSeams.collectMonitors = FakeMonitors;
    ASSERT_TRUE(CreateSaverWindows(Instance(), Settings()));
    const std::vector<HWND> windows = g_windows;

    PostMessageW(windows[1], WM_KEYDOWN, 'Q', 0);
    EXPECT_EQ(RunFrameLoop(), 0);
    EXPECT_TRUE(g_windows.empty());
    EXPECT_TRUE(g_renderers.empty());
    for (HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CursorDisplayCount(), cursorCountAtStart_);
    EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ShellTest, RenderersThatCannotDrawEndTheLoopWithOneQuit)
{
    g_runMode = RunMode::Windowed;
    g_saverSeams.initRenderer = NeverReadyInit;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(AttachRenderer(MakeWindow(WS_POPUP, 0, 0, 40, 30), Settings()));

    EXPECT_EQ(RunFrameLoop(), 0);
    EXPECT_TRUE(g_renderers.empty());
    EXPECT_EQ(TakeQuitMessages(), 0) << "a second quit message was posted";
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
