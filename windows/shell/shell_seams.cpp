// shell_seams.cpp - the real calls behind the shell's seams (see shell_seams.h).
#include "shell_seams.h"

#include "frame_timer.h"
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

int64_t ReadPerformanceClock()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Whole seconds and the rest apart, so that the product never overflows.
    const int64_t f = frequency.QuadPart;
    return counter.QuadPart / f * kPacingTicksPerSecond + counter.QuadPart % f * kPacingTicksPerSecond / f;
}

void WaitForDeadline(int64_t ticks)
{
    static FrameTimer timer; // one for the process, made at the first wait
    timer.WaitOrInput(ticks);
}

bool ReadSystemPowerStatus(PowerStatusFields& status)
{
    SYSTEM_POWER_STATUS system = {};
    if (!GetSystemPowerStatus(&system))
        return false;
    // SystemStatusFlag (battery saver) is still named Reserved1 in the mingw-w64 headers.
    status = {system.ACLineStatus, system.BatteryFlag, system.Reserved1};
    return true;
}

uint32_t ReadMonitorRefreshRate(HWND window)
{
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return 0;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        return 0;
    return mode.dmDisplayFrequency;
}

} // namespace

const ShellSeams kRealShellSeams = {CollectRealMonitors, InitRealRenderer,      DrawRealFrame,
                                    WaitForMessages,     ReadPerformanceClock,  WaitForDeadline,
                                    ReadSystemPowerStatus, ReadMonitorRefreshRate};
ShellSeams g_shellSeams = kRealShellSeams;
