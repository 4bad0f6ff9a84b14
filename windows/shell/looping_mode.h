// looping_mode.h - the run of the modes that draw into windows (saver, hosted preview, development
// window): their windows, the frame loop and the exit code.
#pragma once

#include <windows.h>

#include "core/settings.h"
#include "run_mode.h"

// Sets up the windows of `mode` (Saver, Preview or Windowed), each with its renderer, and runs the
// frame loop until the quit message. Returns the exit code: the quit message's code, or 1 when no
// window with a renderer could be set up. In the Preview mode the window fills the client area of
// `hostWindow` (the display settings' host window) as its child, and the run ends once the host is
// gone (preview_host.h); a host that is no window, the desktop or the shell's window is refused.
int RunLoopingMode(HINSTANCE instance, RunMode mode, HWND hostWindow, const Settings& settings);
