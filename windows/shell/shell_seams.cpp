// shell_seams.cpp - the real calls behind the shell's seams (see shell_seams.h).
#include "shell_seams.h"

#include <wtsapi32.h>

#include "frame_timer.h"
#include "log/log.h"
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

// wtsapi32 is not a known DLL: a file of that name beside the program must never be loaded, so it
// comes from System32 only, on first use, and stays for the life of the process.
FARPROC SessionFunction(const char* name)
{
    static const wchar_t kLibrary[] = L"wtsapi32.dll";
    static HMODULE library = LoadLibraryExW(kLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        Log(LOG_SYSTEM_CANNOT_LOAD, kLibrary, GetLastError());
        return nullptr;
    }
    return GetProcAddress(library, name);
}

bool RegisterRealSession(HWND window)
{
    using Register = BOOL(WINAPI*)(HWND, DWORD);
    static const auto function =
        reinterpret_cast<Register>(reinterpret_cast<void (*)()>(SessionFunction("WTSRegisterSessionNotification")));
    return function && function(window, NOTIFY_FOR_THIS_SESSION);
}

void UnregisterRealSession(HWND window)
{
    using Unregister = BOOL(WINAPI*)(HWND);
    static const auto function = reinterpret_cast<Unregister>(
        reinterpret_cast<void (*)()>(SessionFunction("WTSUnRegisterSessionNotification")));
    if (function)
        function(window);
}

} // namespace

const ShellSeams kRealShellSeams = {CollectRealMonitors,   InitRealRenderer,       DrawRealFrame,
                                    WaitForMessages,       ReadPerformanceClock,   WaitForDeadline,
                                    ReadSystemPowerStatus, ReadMonitorRefreshRate, RegisterRealSession,
                                    UnregisterRealSession, DefWindowProcW,         GetShellWindow};
ShellSeams g_shellSeams = kRealShellSeams;
