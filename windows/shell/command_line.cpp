// command_line.cpp - splits the process's own command line and hands the arguments to the scan
// (command_line_scan.h). Also home of the screenshot parameters that "/shot" may change.
#include "command_line.h"

#include <shellapi.h>

#include <vector>

#include "command_line_scan.h"

std::wstring g_screenshotPath = L"shot.png";
int32_t g_screenshotFrames = 150;
int32_t g_screenshotWidth = 1280;
int32_t g_screenshotHeight = 720;

void ParseCommandLine(RunMode& mode, HWND& hostWindow)
{
    mode = RunMode::Config;
    hostWindow = nullptr;

    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return;
    // The first element is the program's own path.
    std::vector<std::wstring> arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);

    ScreenshotParameters screenshot{g_screenshotPath, g_screenshotFrames, g_screenshotWidth,
                                    g_screenshotHeight};
    const CommandLineScan scan = ScanCommandLine(arguments, screenshot);

    g_screenshotPath = screenshot.path;
    g_screenshotFrames = screenshot.frames;
    g_screenshotWidth = screenshot.width;
    g_screenshotHeight = screenshot.height;
    mode = scan.mode;
    hostWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(scan.hostWindow));
}
