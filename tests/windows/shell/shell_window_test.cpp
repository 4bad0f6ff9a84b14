// shell_window_test.cpp - the window procedure of a looping run (shell_window.cpp): the input that
// ends each mode, the system commands it swallows or passes on, the pointer moves that end only the
// saver, the pointer shape, and the size changes that reach the renderer (or, minimised, do not and
// hide the window from the frame loop).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/renderer.h"
#include "shell/looping_run.h"
#include "shell/shell_seams.h"
#include "shell/shell_window.h"
#include "shell_test_support.h"

namespace {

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

} // namespace
