// frame_timer.cpp - the deadline wait (see frame_timer.h).
#include "frame_timer.h"

#include "log/log.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int64_t kTicksPerMs = 10000;

HANDLE CreateFrameTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer)
        return timer;
    // Older systems (and Wine) refuse the flag: a plain timer keeps the rate with coarser frames.
    Log(LOG_FRAME_TIMER_PLAIN, GetLastError());
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!timer)
        Log(LOG_FRAME_TIMER_FAILED, GetLastError());
    return timer;
}

} // namespace

FrameTimer::FrameTimer() : timer_(CreateFrameTimer()) {}

FrameTimer::~FrameTimer()
{
    if (timer_)
        CloseHandle(timer_);
}

void FrameTimer::WaitOrInput(int64_t ticks)
{
    if (ticks <= 0)
        return;
    LARGE_INTEGER due;
    due.QuadPart = -ticks; // negative: relative to now
    if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
        MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    const DWORD ms = static_cast<DWORD>((ticks + kTicksPerMs - 1) / kTicksPerMs);
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}
