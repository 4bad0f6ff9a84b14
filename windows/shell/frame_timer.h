// frame_timer.h - the wait until a frame's deadline that any input cuts short: a high-resolution
// waitable timer (a plain one where the system refuses that kind) waited on together with the
// thread's message queue. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

class FrameTimer {
public:
    FrameTimer();
    ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Returns after `ticks` 100-ns units, or sooner when a message arrives. Never spins: without a
    // timer it waits for messages with the time rounded up to whole milliseconds.
    void WaitOrInput(int64_t ticks);

private:
    HANDLE timer_ = nullptr;
};
