// command_line_scan.h - the scan of the program's arguments: run mode, host window handle and the
// screenshot parameters. Pure: the splitting of the raw command line happens in command_line.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_mode.h"

// What "/shot [path [frames [width [height]]]]" may set. The scan changes only what it finds.
struct ScreenshotParameters {
    std::wstring path = L"shot.png";
    int32_t frames = 150;
    int32_t width = 1280;
    int32_t height = 720;
};

struct CommandLineScan {
    RunMode mode = RunMode::Config;
    uint64_t hostWindow = 0; // a window handle as a number; 0 means none
};

// Scans the arguments that follow the program's own path, left to right; later switches override
// earlier ones. Unrecognised arguments are ignored. Updates screenshot only for the "/shot" form.
CommandLineScan ScanCommandLine(const std::vector<std::wstring>& arguments,
                                ScreenshotParameters& screenshot);

// Unsigned 64-bit decimal, as strtoull reads it: leading white space, one optional sign (a minus
// negates modulo 2^64), digits up to the first non-digit; no digits reads as 0, overflow as the
// maximum.
uint64_t ReadHandleNumber(const std::wstring& text);

// Signed 32-bit decimal read the same way, saturating at the 32-bit limits.
int32_t ReadScreenshotNumber(const std::wstring& text);
