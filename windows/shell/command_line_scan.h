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
    uint64_t hostWindow = 0;         // a window handle as a number; 0 means none
    std::vector<std::size_t> ignored; // the arguments that play no part in what runs, in order
};

// Scans the arguments that follow the program's own path, left to right; later switches override
// earlier ones. Unrecognised arguments are ignored. Updates screenshot only for the "/shot" form.
//
// An argument plays a part when it belongs to the switch that chose the mode, or to a switch that
// set something the mode uses (the host window of /c and /p, the parameters of /shot), together
// with the arguments such a switch took; every other argument is listed in `ignored`.
CommandLineScan ScanCommandLine(const std::vector<std::wstring>& arguments,
                                ScreenshotParameters& screenshot);

// The switch that selects mode: "/c", "/s", "/p", "/w" or "/shot".
const char* RunModeSwitch(RunMode mode);

// The log line for a scan that ignored arguments (LOG_COMMAND_LINE_IGNORED), in UTF-8, e.g.
//     command line: ignored "/s" "extra"; running /shot
// each ignored argument in quotes (long ones cut); empty when nothing was ignored.
std::string DescribeIgnoredArguments(const std::vector<std::wstring>& arguments,
                                     const CommandLineScan& scan);

// Unsigned 64-bit decimal, as strtoull reads it: leading white space, one optional sign (a minus
// negates modulo 2^64), digits up to the first non-digit; no digits reads as 0, overflow as the
// maximum.
uint64_t ReadHandleNumber(const std::wstring& text);

// Signed 32-bit decimal read the same way, saturating at the 32-bit limits.
int32_t ReadScreenshotNumber(const std::wstring& text);
