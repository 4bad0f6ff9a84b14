// shell_seams.h - the calls a test of the shell stands in for: a fixed monitor list (more monitors
// than the display has), a renderer that fails on one monitor, the frame loop's frames (whole, or
// drawn and presented apart), black pictures, clock and waits, the display's vertical blanks, the
// power status, the monitors' exact refresh rates, the session notifications' registration, the
// window procedure's default handling and the shell's window (Wine has none). The program never
// changes them; the defaults are the real calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "frame_pacing.h"
#include "monitor_plan.h"

class Renderer;

struct ShellSeams {
    // Fills `monitors` with the monitors' full rectangles in enumeration order, each flagged when it
    // is the primary monitor (at start and after every WM_DISPLAYCHANGE).
    void (*collectMonitors)(std::vector<PlanMonitor>& monitors);
    // Initialises `renderer` for `window` with the rain seed `seed`; true when it is ready to draw.
    bool (*initRenderer)(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed);
    // Draws one frame of `renderer`, advancing its rain by `step` seconds, and presents it.
    bool (*drawFrame)(Renderer& renderer, float step);
    // Shows black in the window of `renderer` instead of its rain (Renderer::ShowBlack).
    bool (*showBlack)(Renderer& renderer);
    // The same in two halves (Renderer::Draw and PresentDrawn), for the phase-locked Presents.
    bool (*drawAhead)(Renderer& renderer, float step);
    bool (*presentDrawn)(Renderer& renderer);
    // The latest vertical blank of the display that shows `renderer`, its time on readClock's clock;
    // false when the swap chain reports none.
    bool (*readVBlank)(Renderer& renderer, VBlankSample& vblank);
    // Waits up to `timeoutMs` for a message to arrive.
    void (*waitForMessages)(DWORD timeoutMs);
    // A steady clock in 100-ns units (kPacingTicksPerSecond).
    int64_t (*readClock)();
    // Waits `ticks` 100-ns units for the next frame's deadline, returning at once when a message
    // arrives (FrameTimer).
    void (*waitForDeadline)(int64_t ticks);
    // The system's power status; false when it cannot be read.
    bool (*readPowerStatus)(PowerStatusFields& status);
    // The refresh rate of the monitor holding `window` as the exact ratio the display configuration
    // reports (its path's target refresh), else the display mode's whole hertz over 1 (0 or 1: the
    // hardware's default; 0 also when it cannot be read).
    RefreshRate (*monitorRefreshRate)(HWND window);
    // WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION) and its undoing, from
    // wtsapi32.dll in System32 (not a known DLL, so it is never imported); false, with the last
    // error set, when the registration fails or the library cannot be had.
    bool (*registerSession)(HWND window);
    void (*unregisterSession)(HWND window);
    // DefWindowProcW, for every message a window of a run passes on.
    LRESULT (*defaultWindowProc)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // GetShellWindow: the shell's desktop window (Explorer's), null when no shell runs (as under Wine).
    HWND (*shellWindow)();
};
extern ShellSeams g_shellSeams;
extern const ShellSeams kRealShellSeams;
