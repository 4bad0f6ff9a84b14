// frame_loop.cpp - drive every renderer of the run that can be seen at the run's frame rate, wait
// while none can, go dark when the saver has run long enough, and tear down on the quit message.
#include "frame_loop.h"

#include <algorithm>

#include "common/dark_after.h"
#include "frame_pacer.h"
#include "frame_pacing.h"
#include "log/log.h"
#include "looping_run.h"
#include "render/renderer.h"
#include "saver_windows.h"
#include "shell_seams.h"
#include "shell_window.h"

namespace {

constexpr float kMaxFrameStep = 0.1f;
// A deadline this close counts as reached: a timer may wake a little early by the loop's clock, and
// waiting again for a sliver of time would only cost a pass.
constexpr int64_t kDeadlineSlackTicks = kPacingTicksPerSecond / 2000; // 0.5 ms

// Whether the picture of a window of the run can be seen. A renderer that is not ready is always
// "drawn": its Frame returns false at once and ends the run, hidden or not.
bool CanBeSeen(const LoopingRun& run, const RainWindow& entry)
{
    if (!entry.renderer->IsReady())
        return true;
    return !run.display.displayOff && !SessionHidesDrawing(run.session) && WindowCanBeSeen(entry.window) &&
           !entry.renderer->IsOccluded();
}

int EndForLostMonitors(LoopingRun& run)
{
    Log(LOG_SHELL_INIT_FAILED, static_cast<int>(run.mode));
    DestroyAll(run);
    ShowCursor(TRUE); // undoes the hiding of CreateSaverWindows
    return 1;
}

// Dispatches every queued message. On WM_QUIT tears the run down, stores the quit code in `code`
// and returns true.
bool DrainMessages(LoopingRun& run, int& code)
{
    MSG msg = {};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            DestroyAll(run);
            if (run.mode == RunMode::Saver)
                ShowCursor(TRUE); // undoes the hiding of CreateSaverWindows
            code = static_cast<int>(msg.wParam);
            return true;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return false;
}

// Every renderer draws even after one has failed; the quit is taken on the next drain. A hidden
// renderer's rain waits; back in view its first step is the loop's, capped. True when one drew.
bool DrawVisibleWindows(LoopingRun& run, float step)
{
    bool drew = false;
    for (const RainWindow& entry : run.rainWindows) {
        if (!CanBeSeen(run, entry))
            continue;
        drew = true;
        if (!g_shellSeams.drawFrame(*entry.renderer, step))
            RequestQuit(run);
    }
    return drew;
}

// Whether the saver is dark now: it has been since an earlier pass, or it has run long enough from
// `start` to `now` (the loop's clock) and goes dark with this pass.
bool IsDark(LoopingRun& run, int64_t start, int64_t now)
{
    if (run.dark)
        return true;
    const double seconds = static_cast<double>(now - start) / static_cast<double>(kPacingTicksPerSecond);
    if (run.mode != RunMode::Saver || !IsTimeToGoDark(run.settings.blankAfterMinutes, seconds))
        return false;
    run.dark = true;
    Log(LOG_SHELL_DARK, static_cast<int>(run.settings.blankAfterMinutes));
    return true;
}

// Every window that does not show black yet shows it; a renderer that cannot ends the run.
void ShowBlackEverywhere(LoopingRun& run)
{
    for (RainWindow& entry : run.rainWindows) {
        if (entry.showsBlack)
            continue;
        entry.showsBlack = true;
        if (!g_shellSeams.showBlack(*entry.renderer))
            RequestQuit(run);
    }
}

// The first window hears of power and session changes; after a monitor change it may be a new one.
void WatchFromFirstWindow(LoopingRun& run)
{
    if (run.rainWindows.empty())
        return;
    WatchPowerSource(run.power, run.rainWindows.front().window);
    WatchSession(run.session, run.rainWindows.front().window);
}

} // namespace

float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond)
{
    float step = static_cast<float>(elapsedTicks) / static_cast<float>(ticksPerSecond);
    return std::min(step, kMaxFrameStep);
}

int RunFrameLoop(LoopingRun& run)
{
    UpdatePowerSource(run);
    WatchFromFirstWindow(run);
    int64_t previous = g_shellSeams.readClock();
    int64_t deadline = previous;
    const int64_t start = previous;
    for (;;) {
        int code = 0;
        if (DrainMessages(run, code))
            return code;
        if (run.monitorsChanged) {
            run.monitorsChanged = false;
            if (!FollowMonitors(run))
                return EndForLostMonitors(run);
            WatchFromFirstWindow(run);
            // Resized and new windows show black only once told again.
            for (RainWindow& entry : run.rainWindows)
                entry.showsBlack = false;
        }
        if (run.pacingChanged)
            RetargetPacing(run);

        const int64_t now = g_shellSeams.readClock();
        if (IsDark(run, start, now)) {
            ShowBlackEverywhere(run);
            g_shellSeams.waitForMessages(kHiddenWaitMs);
            continue;
        }
        // Not yet time for the next frame: wait for it, or for input, which the next pass serves.
        if (deadline - now > kDeadlineSlackTicks) {
            g_shellSeams.waitForDeadline(deadline - now);
            continue;
        }
        // The rain moves by the time measured, whatever the rate.
        const float step = FrameStepSeconds(now - previous, kPacingTicksPerSecond);
        previous = now;
        if (!DrawVisibleWindows(run, step)) {
            g_shellSeams.waitForMessages(kHiddenWaitMs);
            continue;
        }
        deadline = NextFrameDeadline(deadline, g_shellSeams.readClock(), FramePeriodTicks(run.targetFps));
    }
}
