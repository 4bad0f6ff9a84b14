// frame_timer_test.cpp - the deadline wait (frame_timer.cpp) on the bench's real timer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "shell/frame_timer.h"
#include "shell_test_support.h"

namespace {

// The real deadline wait: it ends when its time is up (not before: a wait that returns at once
// makes the frame loop spin) or at once for a message, and never waits for nothing. A thread timer 10 s away bounds every case, so a wait that never ends fails the test
// instead of hanging it; the bounds below are that generous.
TEST(FrameTimer, EndsAtItsTimeOrAtTheFirstMessage)
{
    struct {
        const char* name;
        int64_t ticks;
        bool messageFirst;
        double atLeastMs; // what the wait must take at least, short of the timer's own slack
    } const cases[] = {
        {"2 ms, nothing queued", 20000, false, 0.0},
        {"50 ms, nothing queued", 500000, false, 40.0},
        {"20 s, a message queued", 200000000, true, 0.0},
        {"nothing to wait for", 0, false, 0.0},
        {"a deadline passed", -5000, false, 0.0},
    };
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    FrameTimer timer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeQuitMessages();
        const UINT_PTR watchdog = SetTimer(nullptr, 0, 10000, nullptr);
        if (c.messageFirst)
            PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        LARGE_INTEGER started, ended;
        QueryPerformanceCounter(&started);
        timer.WaitOrInput(c.ticks);
        QueryPerformanceCounter(&ended);
        const double took = 1000.0 * static_cast<double>(ended.QuadPart - started.QuadPart) /
                            static_cast<double>(frequency.QuadPart);
        KillTimer(nullptr, watchdog);
        EXPECT_LT(took, 5000.0) << "woken only by the watchdog";
        EXPECT_GE(took, c.atLeastMs) << "the wait ended before its time";
        MSG msg;
        EXPECT_EQ(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE) != FALSE, c.messageFirst)
            << "the message stays for the loop to serve";
    }
}

} // namespace
