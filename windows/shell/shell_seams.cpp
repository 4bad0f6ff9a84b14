// shell_seams.cpp - the real calls behind the shell's seams (see shell_seams.h).
#include "shell_seams.h"

#include <wtsapi32.h>

#include <cwchar>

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
bool DrawRealFrameAhead(Renderer& renderer, float step) { return renderer.Draw(step); }
bool PresentRealDrawn(Renderer& renderer) { return renderer.PresentDrawn(); }

bool ShowRealBlack(Renderer& renderer) { return renderer.ShowBlack(); }

void WaitForMessages(DWORD timeoutMs)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// A performance-counter reading in pacing ticks: whole seconds and the rest apart, so that the
// product never overflows.
int64_t CounterToTicks(int64_t counter)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int64_t f = frequency.QuadPart;
    return counter / f * kPacingTicksPerSecond + counter % f * kPacingTicksPerSecond / f;
}

int64_t ReadPerformanceClock()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return CounterToTicks(counter.QuadPart);
}

bool ReadRealVBlank(Renderer& renderer, VBlankSample& vblank)
{
    uint64_t count = 0;
    int64_t counterTime = 0;
    if (!renderer.LastVBlank(count, counterTime))
        return false;
    vblank = {count, CounterToTicks(counterTime)};
    return true;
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

// The target refresh of the active display path whose source is the GDI device `device`: the exact
// ratio (60000/1001 where the display mode says 59). False when no path matches or it cannot be read.
bool ReadPathRefreshRate(const wchar_t* device, RefreshRate& rate)
{
    UINT32 pathCount = 0, modeCount = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS)
        return false;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    for (UINT32 i = 0; i < pathCount; ++i) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof(source);
        source.header.adapterId = paths[i].sourceInfo.adapterId;
        source.header.id = paths[i].sourceInfo.id;
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS || wcscmp(source.viewGdiDeviceName, device) != 0)
            continue;
        const DISPLAYCONFIG_RATIONAL refresh = paths[i].targetInfo.refreshRate;
        if (refresh.Numerator == 0 || refresh.Denominator == 0)
            return false;
        rate = {refresh.Numerator, refresh.Denominator};
        return true;
    }
    return false;
}

RefreshRate ReadMonitorRefreshRate(HWND window)
{
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return {0, 1};
    RefreshRate rate;
    if (ReadPathRefreshRate(info.szDevice, rate))
        return rate;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        return {0, 1};
    return {mode.dmDisplayFrequency, 1};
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
                                    ShowRealBlack,         DrawRealFrameAhead,     PresentRealDrawn,
                                    ReadRealVBlank,        WaitForMessages,        ReadPerformanceClock,
                                    WaitForDeadline,       ReadSystemPowerStatus,  ReadMonitorRefreshRate,
                                    RegisterRealSession,   UnregisterRealSession,  DefWindowProcW,
                                    GetShellWindow};
ShellSeams g_shellSeams = kRealShellSeams;
