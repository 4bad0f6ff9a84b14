// frame_loop.h - the run of the modes that draw into windows (saver, preview, development window):
// their windows, the frame loop that drives every renderer, the teardown and the exit code.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/settings.h"
#include "run_mode.h"

// Sets up the windows of `mode` (Saver, Preview or Windowed), each with its renderer, and runs the
// frame loop until the quit message. Returns the exit code: the quit message's code, or 1 when no
// window with a renderer could be set up.
int RunLoopingMode(HINSTANCE instance, RunMode mode, HWND hostWindow, const Settings& settings);

// Draws frames until WM_QUIT, then tears everything down (showing the pointer again in the saver)
// and returns the quit message's code. Never waits: presentation paces it.
int RunFrameLoop();

// The time step of one loop pass, in seconds: the counter difference over the counter frequency,
// both as 32-bit floats, capped at 0.1 s. Not limited from below.
float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond);
