// command_line.h - turns the process's command line into a run mode, a host window and, for the
// screenshot form, the screenshot parameters. Never fails; whatever it does not recognise it ignores.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "run_mode.h"

// Screenshot parameters: set only by "/shot [path [frames [width [height]]]]", read by the
// screenshot run.
extern std::wstring g_screenshotPath; // "shot.png"
extern int32_t g_screenshotFrames;    // 150
extern int32_t g_screenshotWidth;     // 1280
extern int32_t g_screenshotHeight;    // 720

// Reads GetCommandLineW() and assigns both outputs in every case.
void ParseCommandLine(RunMode& mode, HWND& hostWindow);
