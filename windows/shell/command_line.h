// command_line.h - turns the process's command line into a run mode, a host window and, for the
// screenshot form, the screenshot parameters. Never fails; whatever it does not use it ignores, with
// one log line that names it.
#pragma once

#include <windows.h>

#include "command_line_scan.h"
#include "run_mode.h"

struct CommandLine {
    RunMode mode = RunMode::Config;
    HWND hostWindow = nullptr;       // "/p <hwnd>" and "/c:<hwnd>"; null when none was given
    ScreenshotParameters screenshot; // the defaults unless "/shot" changed them
};

// Reads GetCommandLineW().
CommandLine ParseCommandLine();
