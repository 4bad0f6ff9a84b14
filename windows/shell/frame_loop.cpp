// frame_loop.cpp - drive every renderer of the run that can be seen, wait while none can, and tear
// down on the quit message.
#include "frame_loop.h"

#include <algorithm>

#include "log/log.h"
#include "looping_run.h"
#include "render/renderer.h"
#include "saver_windows.h"
#include "shell_seams.h"
#include "shell_window.h"

namespace {

constexpr float kMaxFrameStep = 0.1f;

// Whether the picture of a window of the run can be seen. A renderer that is not ready is always
// "drawn": its Frame returns false at once and ends the run, hidden or not.
bool CanBeSeen(const LoopingRun& run, const RainWindow& entry)
{
    if (!entry.renderer->IsReady())
        return true;
    return !run.display.displayOff && WindowCanBeSeen(entry.window) && !entry.renderer->IsOccluded();
}

int EndForLostMonitors(LoopingRun& run)
{
    Log("window/renderer init failed (mode=%d)", static_cast<int>(run.mode));
    DestroyAll(run);
    ShowCursor(TRUE); // undoes the hiding of CreateSaverWindows
    return 1;
}

} // namespace

float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond)
{
    float step = static_cast<float>(elapsedTicks) / static_cast<float>(ticksPerSecond);
    return std::min(step, kMaxFrameStep);
}

int RunFrameLoop(LoopingRun& run)
{
    LARGE_INTEGER frequency, previous;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&previous);

    MSG msg = {};
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                DestroyAll(run);
                if (run.mode == RunMode::Saver)
                    ShowCursor(TRUE); // undoes the hiding of CreateSaverWindows
                return static_cast<int>(msg.wParam);
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (run.monitorsChanged) {
            run.monitorsChanged = false;
            if (!FollowMonitors(run))
                return EndForLostMonitors(run);
        }

        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const float step = FrameStepSeconds(now.QuadPart - previous.QuadPart, frequency.QuadPart);
        previous = now;

        // Every renderer draws even after one has failed; the quit is taken on the next drain.
        // A hidden renderer's rain waits; back in view its first step is the loop's, capped.
        bool drew = false;
        for (const RainWindow& entry : run.rainWindows) {
            if (!CanBeSeen(run, entry))
                continue;
            drew = true;
            if (!g_shellSeams.drawFrame(*entry.renderer, step))
                RequestQuit(run);
        }
        if (!drew)
            g_shellSeams.waitForMessages(kHiddenWaitMs);
    }
}
