// placeholder until the command line lands
#include "command_line.h"
std::wstring g_screenshotPath = L"shot.png";
int32_t g_screenshotFrames = 150;
int32_t g_screenshotWidth = 1280;
int32_t g_screenshotHeight = 720;
void ParseCommandLine(RunMode& mode, HWND& hostWindow) { mode = RunMode::Config; hostWindow = nullptr; }
