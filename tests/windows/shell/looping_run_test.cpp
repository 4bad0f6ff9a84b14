// looping_run_test.cpp - the run's state and teardown (looping_run.cpp): the quit message is posted
// once per run, and a run that ends takes every window it still has with it.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/looping_run.h"
#include "shell/shell_seams.h"
#include "shell/shell_window.h"
#include "shell_test_support.h"

namespace {

TEST_F(ShellTest, QuitIsPostedOncePerRun)
{
    HWND window = MakeWindow(WS_POPUP, 0, 0, 40, 30);
    for (int i = 0; i < 3; ++i) {
        SendMessageW(window, WM_KEYDOWN, 'A', 0);
        RequestQuit(Run());
    }
    EXPECT_EQ(TakeQuitMessages(), 1);
}

// Every window points to its run: a run that ends with windows left (an early return of its
// owner) destroys them all, with and without a renderer, and so posts its one quit message.
TEST_F(ShellTest, RunThatEndsDestroysTheWindowsItStillHas)
{
    HWND rain = nullptr, blank = nullptr;
    {
        LoopingRun run(RunMode::Saver, Instance(), Settings());
        g_shellSeams.initRenderer = NeverReadyInit;
        rain = CreateShellWindow(run, 0, L"test", WS_POPUP, 0, 0, 40, 30, nullptr);
        ASSERT_TRUE(AttachRenderer(run, rain));
        blank = CreateShellWindow(run, 0, L"test", WS_POPUP, 60, 0, 40, 30, nullptr);
        run.blankWindows.push_back(blank);
    }
    EXPECT_FALSE(IsWindow(rain));
    EXPECT_FALSE(IsWindow(blank));
    EXPECT_EQ(TakeQuitMessages(), 1);
}

} // namespace
