// frame_loop.cpp - drive every renderer of the run that can be seen, each at its own cadence, wait
// while none can, go dark when the saver has run long enough, and tear down on the quit message.
#include "frame_loop.h"

#include <algorithm>
#include <limits>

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

// Serves one window whose frame or Present is due: presents the frame it drew ahead, or begins its
// next frame (drawn and presented at once with sync interval k, or, phase-locked, drawn ahead and
// presented at its planned moment). A renderer that fails asks for the quit, which the next drain
// takes; the other windows still draw.
void ServeWindow(LoopingRun& run, RainWindow& entry, int64_t now)
{
    WindowPacing& pacing = entry.pacing;
    Renderer& renderer = *entry.renderer;
    if (PresentDue(pacing, now)) {
        if (!g_shellSeams.presentDrawn(renderer))
            RequestQuit(run);
        NotePresented(pacing, g_shellSeams.readClock());
        return;
    }
    if (!FrameDue(pacing, now))
        return;
    const float step = BeginFrame(pacing, now);
    renderer.NotePacing(pacing.cadence.refreshesPerFrame, pacing.lateFrames);
    if (!pacing.cadence.phaseLocked) {
        if (!g_shellSeams.drawFrame(renderer, step))
            RequestQuit(run);
        EndPresentedFrame(pacing, g_shellSeams.readClock());
        return;
    }
    if (!g_shellSeams.drawAhead(renderer, step))
        RequestQuit(run);
    VBlankSample vblank;
    const bool known = g_shellSeams.readVBlank(renderer, vblank);
    PlanPresent(pacing, g_shellSeams.readClock(), known, vblank);
}

// Looks at every window: notes whether its picture can be seen (a hidden window's rain waits and,
// back in view, steps by the time measured, capped); returns the soonest moment a frame drawn ahead
// is to be presented (the largest time when none is).
int64_t LookAtTheWindows(LoopingRun& run)
{
    int64_t soonest = std::numeric_limits<int64_t>::max();
    for (RainWindow& entry : run.rainWindows) {
        entry.seen = CanBeSeen(run, entry);
        if (!entry.seen)
            NoteHidden(entry.pacing);
        else if (entry.pacing.drawnAhead)
            soonest = std::min(soonest, entry.pacing.presentAt);
    }
    return soonest;
}

// Whether the window's frame begins at `now`: it is due, and its drawing would not hold back another
// window's Present at `soonestPresent`.
bool FrameBegins(const RainWindow& entry, int64_t now, int64_t soonestPresent)
{
    return FrameDue(entry.pacing, now) && FrameFitsBefore(entry.pacing, now, soonestPresent);
}

// Whether any window that can be seen has a Present or a frame to begin at `now`; else the soonest
// moment one will in `wake`.
bool AnythingDue(const LoopingRun& run, int64_t now, int64_t soonestPresent, int64_t& wake)
{
    wake = std::numeric_limits<int64_t>::max();
    for (const RainWindow& entry : run.rainWindows) {
        if (!entry.seen)
            continue;
        if (PresentDue(entry.pacing, now) || FrameBegins(entry, now, soonestPresent))
            return true;
        // A frame held back by another window's Present waits for it.
        wake = std::min(wake, FrameDue(entry.pacing, now) ? soonestPresent : NextWake(entry.pacing));
    }
    return false;
}

bool AnySeen(const LoopingRun& run)
{
    for (const RainWindow& entry : run.rainWindows)
        if (entry.seen)
            return true;
    return false;
}

// The Presents first, for they have a moment to keep; then the frames that fit before the next one.
void ServeTheWindows(LoopingRun& run)
{
    for (RainWindow& entry : run.rainWindows)
        if (entry.seen && PresentDue(entry.pacing, g_shellSeams.readClock()))
            ServeWindow(run, entry, g_shellSeams.readClock());
    for (RainWindow& entry : run.rainWindows) {
        if (!entry.seen)
            continue;
        int64_t soonestPresent = std::numeric_limits<int64_t>::max();
        for (const RainWindow& other : run.rainWindows)
            if (other.seen && other.pacing.drawnAhead && &other != &entry)
                soonestPresent = std::min(soonestPresent, other.pacing.presentAt);
        const int64_t now = g_shellSeams.readClock();
        if (FrameBegins(entry, now, soonestPresent))
            ServeWindow(run, entry, now);
    }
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

int RunFrameLoop(LoopingRun& run)
{
    UpdatePowerSource(run);
    WatchFromFirstWindow(run);
    const int64_t start = g_shellSeams.readClock();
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
            RetargetPacing(run, g_shellSeams.readClock());

        if (IsDark(run, start, g_shellSeams.readClock())) {
            ShowBlackEverywhere(run);
            g_shellSeams.waitForMessages(kHiddenWaitMs);
            continue;
        }
        const int64_t soonestPresent = LookAtTheWindows(run);
        if (!AnySeen(run)) {
            g_shellSeams.waitForMessages(kHiddenWaitMs);
            continue;
        }
        // Not yet time for any window's next frame or Present: wait for the soonest, or for input,
        // which the next pass serves.
        const int64_t now = g_shellSeams.readClock();
        int64_t wake = 0;
        if (!AnythingDue(run, now, soonestPresent, wake)) {
            g_shellSeams.waitForDeadline(wake - now);
            continue;
        }
        ServeTheWindows(run);
    }
}
