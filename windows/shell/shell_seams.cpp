// shell_seams.cpp - the real calls behind the shell's seams (see shell_seams.h).
#include "shell_seams.h"

#include "render/renderer.h"

namespace {

// Appends each monitor's full rectangle, and whether it is the primary monitor, to the
// std::vector<PlanMonitor> whose address is `data`. Always continues.
BOOL CALLBACK AppendMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        PlanMonitor found;
        found.rect = {r.left, r.top, r.right, r.bottom};
        found.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        reinterpret_cast<std::vector<PlanMonitor>*>(data)->push_back(found);
    }
    return TRUE;
}

void CollectRealMonitors(std::vector<PlanMonitor>& monitors)
{
    EnumDisplayMonitors(nullptr, nullptr, AppendMonitor, reinterpret_cast<LPARAM>(&monitors));
}

bool InitRealRenderer(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed)
{
    return renderer.InitForWindow(window, settings, seed);
}

bool DrawRealFrame(Renderer& renderer, float step) { return renderer.Frame(step); }

void WaitForMessages(DWORD timeoutMs)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

} // namespace

const ShellSeams kRealShellSeams = {CollectRealMonitors, InitRealRenderer, DrawRealFrame, WaitForMessages};
ShellSeams g_shellSeams = kRealShellSeams;
