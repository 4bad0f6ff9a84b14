// frame_timer_test.cpp - the deadline wait (frame_timer.cpp) on the bench's real timer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "shell/frame_timer.h"
#include "shell_test_support.h"

namespace {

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

} // namespace
