// frame_loop.h - the run of the modes that draw into windows (saver, preview, development window):
// their windows, the frame loop that drives every renderer that can be seen, the teardown and the
// exit code.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/settings.h"
#include "run_mode.h"

class Renderer;

// Sets up the windows of `mode` (Saver, Preview or Windowed), each with its renderer, and runs the
// frame loop until the quit message. Returns the exit code: the quit message's code, or 1 when no
// window with a renderer could be set up.
int RunLoopingMode(HINSTANCE instance, RunMode mode, HWND hostWindow, const Settings& settings);

// Draws frames until WM_QUIT, then tears everything down (showing the pointer again in the saver)
// and returns the quit message's code. A renderer whose picture cannot be seen (its window hidden
// or minimised, Present reporting it occluded, the console display off) is not drawn and its rain
// stands still; when no renderer can draw, the loop waits for messages, looking again every
// kHiddenWaitMs. Presentation paces it otherwise. In the saver it follows WM_DISPLAYCHANGE
// (FollowMonitors); when that leaves no renderer the run ends with 1, as a failed start does.
int RunFrameLoop();

constexpr DWORD kHiddenWaitMs = 100;

// Stand-ins for tests, to watch the frames and the waits; the defaults are the real calls.
struct FrameLoopSeams {
    // Draws one frame of `renderer`, advancing its rain by `step` seconds.
    bool (*drawFrame)(Renderer& renderer, float step);
    // Waits up to `timeoutMs` for a message to arrive.
    void (*waitForMessages)(DWORD timeoutMs);
};
extern FrameLoopSeams g_frameLoopSeams;
extern const FrameLoopSeams kRealFrameLoopSeams;

// The time step of one loop pass, in seconds: the counter difference over the counter frequency,
// both as 32-bit floats, capped at 0.1 s. Not limited from below.
float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond);
