// shell_seams.h - the calls a test of the shell stands in for: a fixed monitor list (more monitors
// than the display has), a renderer that fails on one monitor, and the frame loop's frames and
// waits. The program never changes them; the defaults are the real calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "monitor_plan.h"

class Renderer;

struct ShellSeams {
    // Fills `monitors` with the monitors' full rectangles in enumeration order, each flagged when it
    // is the primary monitor (at start and after every WM_DISPLAYCHANGE).
    void (*collectMonitors)(std::vector<PlanMonitor>& monitors);
    // Initialises `renderer` for `window` with the rain seed `seed`; true when it is ready to draw.
    bool (*initRenderer)(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed);
    // Draws one frame of `renderer`, advancing its rain by `step` seconds.
    bool (*drawFrame)(Renderer& renderer, float step);
    // Waits up to `timeoutMs` for a message to arrive.
    void (*waitForMessages)(DWORD timeoutMs);
};
extern ShellSeams g_shellSeams;
extern const ShellSeams kRealShellSeams;
