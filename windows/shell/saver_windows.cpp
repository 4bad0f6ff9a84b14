// saver_windows.cpp - the windows that show the rain, their renderers, and the input that ends a run.
//
// The saver ends on any key, a main mouse button or a pointer move of more than 4 pixels from the
// first position seen; the preview and the development window end only on Escape or when closed.
// Every end goes through RequestQuit, and the frame loop takes the quit message from there.
#include "saver_windows.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "display_power.h"
#include "log/log.h"
#include "render/rain_seed.h"
#include "render/renderer.h"
#include "saver_window_plan.h"
#include "saver_window_sync.h"

RunMode g_runMode = RunMode::Config;
std::vector<HWND> g_windows;
std::vector<std::unique_ptr<Renderer>> g_renderers;
std::vector<HWND> g_blankWindows;
bool g_quitPosted = false;
bool g_mouseOriginSet = false;
POINT g_mouseOrigin = {0, 0};
bool g_windowClassRegistered = false;
bool g_monitorsChanged = false;

namespace {

// A pointer move further than this from the origin, on either axis, ends the saver.
constexpr LONG kMouseSlackPixels = 4;

// Set on a window between WM_SIZE with SIZE_MINIMIZED and the next WM_SIZE.
constexpr wchar_t kMinimisedProperty[] = L"GlimmerfallMinimised";

void CollectRealMonitors(std::vector<PlanMonitor>& monitors)
{
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, reinterpret_cast<LPARAM>(&monitors));
}

bool InitRealRenderer(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed)
{
    return renderer.InitForWindow(window, settings, seed);
}

// The saver's instance and settings, for the windows of monitors that appear later.
HINSTANCE g_saverInstance = nullptr;
Settings g_saverSettings;

bool IsWindowOfRun(HWND window)
{
    return std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end() ||
           std::find(g_blankWindows.begin(), g_blankWindows.end(), window) != g_blankWindows.end();
}

PlanRect ToPlanRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::vector<PlanMonitor> CollectMonitorsOrScreen()
{
    std::vector<PlanMonitor> monitors;
    g_saverSeams.collectMonitors(monitors);
    if (monitors.empty()) {
        PlanMonitor screen;
        screen.rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        screen.primary = true;
        monitors.push_back(screen);
    }
    return monitors;
}

Renderer* RendererOf(HWND window)
{
    return reinterpret_cast<Renderer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The first move ever seen sets the origin (in every mode; the move the system sends when a window
// appears under the pointer is usually that one). After that only the saver reacts.
void OnMouseMove(HWND window, LPARAM lParam)
{
    POINT pos = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &pos);
    if (!g_mouseOriginSet) {
        g_mouseOrigin = pos;
        g_mouseOriginSet = true;
        return;
    }
    if (g_runMode == RunMode::Saver && (std::labs(pos.x - g_mouseOrigin.x) > kMouseSlackPixels ||
                                        std::labs(pos.y - g_mouseOrigin.y) > kMouseSlackPixels))
        RequestQuit();
}

} // namespace

bool WindowCanBeSeen(HWND window)
{
    return IsWindowVisible(window) && !IsIconic(GetAncestor(window, GA_ROOT)) &&
           !GetPropW(window, kMinimisedProperty);
}

void MarkMinimised(HWND window, bool minimised)
{
    if (minimised)
        SetPropW(window, kMinimisedProperty, reinterpret_cast<HANDLE>(1));
    else
        RemovePropW(window, kMinimisedProperty);
}

const SaverSeams kRealSaverSeams = {CollectRealMonitors, InitRealRenderer};
SaverSeams g_saverSeams = kRealSaverSeams;

void RegisterWindowClassOnce(HINSTANCE instance)
{
    if (g_windowClassRegistered)
        return;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = SaverWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClassName;
    RegisterClassExW(&wc);
    g_windowClassRegistered = true;
}

void RequestQuit()
{
    if (g_quitPosted)
        return;
    g_quitPosted = true;
    PostQuitMessage(0);
}

bool AttachRenderer(HWND window, const Settings& settings)
{
    auto renderer = std::make_unique<Renderer>();
    const uint64_t seed = NewRainSeed(static_cast<uint32_t>(g_renderers.size()));
    if (!g_saverSeams.initRenderer(*renderer, window, settings, seed))
        return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(renderer.get()));
    g_windows.push_back(window);
    g_renderers.push_back(std::move(renderer));
    return true;
}

void DestroyAll()
{
    StopWatchingConsoleDisplay();
    // Renderers first: each swap chain is released while its window still exists.
    for (size_t i = 0; i < g_renderers.size(); ++i) {
        SetWindowLongPtrW(g_windows[i], GWLP_USERDATA, 0);
        g_renderers[i]->Shutdown();
    }
    g_renderers.clear();
    // A window may already be gone (a preview whose host was closed takes its child with it).
    // Each DestroyWindow sends WM_DESTROY, whose RequestQuit posts nothing after the first.
    for (HWND window : g_windows) {
        if (IsWindow(window))
            DestroyWindow(window);
    }
    g_windows.clear();
    for (HWND window : g_blankWindows) {
        if (IsWindow(window))
            DestroyWindow(window);
    }
    g_blankWindows.clear();
}

HWND CreateSaverWindow(HINSTANCE instance, const RECT& rect)
{
    return CreateWindowExW(WS_EX_TOPMOST, kWindowClassName, L"Glimmerfall", WS_POPUP, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
}

void DestroySaverWindow(HWND window)
{
    const auto at = std::find(g_windows.begin(), g_windows.end(), window);
    if (at != g_windows.end()) {
        const size_t i = static_cast<size_t>(at - g_windows.begin());
        std::unique_ptr<Renderer> renderer = std::move(g_renderers[i]);
        g_windows.erase(at);
        g_renderers.erase(g_renderers.begin() + static_cast<std::ptrdiff_t>(i));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        renderer->Shutdown();
    }
    g_blankWindows.erase(std::remove(g_blankWindows.begin(), g_blankWindows.end(), window), g_blankWindows.end());
    DestroyWindow(window);
}

BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        PlanMonitor found;
        found.rect = ToPlanRect(info.rcMonitor);
        found.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        reinterpret_cast<std::vector<PlanMonitor>*>(data)->push_back(found);
    }
    return TRUE;
}

bool CreateSaverWindows(HINSTANCE instance, const Settings& settings)
{
    g_saverInstance = instance;
    g_saverSettings = settings;
    if (!SyncSaverWindows(instance, settings, PlanSaverWindows(CollectMonitorsOrScreen(), settings.monitors)))
        return false;

    for (HWND window : g_blankWindows)
        ShowWindow(window, SW_SHOW);
    ShowCursor(FALSE);
    SetForegroundWindow(g_windows.front());
    WatchConsoleDisplay(g_windows.front());
    return true;
}

bool FollowMonitors()
{
    const std::vector<PlanMonitor> monitors = CollectMonitorsOrScreen();
    Log("monitors changed: %u now", static_cast<unsigned>(monitors.size()));
    if (!SyncSaverWindows(g_saverInstance, g_saverSettings, PlanSaverWindows(monitors, g_saverSettings.monitors)))
        return false;
    // The first window may be new: it takes the foreground and the display notifications.
    const HWND foreground = GetForegroundWindow();
    if (!IsWindowOfRun(foreground))
        SetForegroundWindow(g_windows.front());
    WatchConsoleDisplay(g_windows.front());
    return true;
}

LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool saver = g_runMode == RunMode::Saver;
    switch (message) {
    case WM_CLOSE:
        RequestQuit();
        return 0;
    case WM_DESTROY:
        MarkMinimised(window, false);
        // Only a window of the run ends it: a saver window whose renderer failed is destroyed at
        // start, and the other monitors must go on.
        if (IsWindowOfRun(window))
            RequestQuit();
        return 0;
    case WM_SIZE:
        // Minimising reports 0 x 0; the renderer keeps its size and gets the real one on restore.
        // Until then the frame loop leaves it alone.
        MarkMinimised(window, wParam == SIZE_MINIMIZED);
        if (wParam != SIZE_MINIMIZED) {
            if (Renderer* renderer = RendererOf(window))
                renderer->Resize(LOWORD(lParam), HIWORD(lParam));
        }
        return 0;
    case WM_DISPLAYCHANGE:
        // Every top-level window hears it; the frame loop follows the monitors once.
        if (saver)
            g_monitorsChanged = true;
        break;
    case WM_POWERBROADCAST:
        OnPowerBroadcast(wParam, lParam);
        return TRUE;
    case WM_SETCURSOR:
        if (!saver)
            break;
        SetCursor(nullptr);
        return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!saver && wParam != VK_ESCAPE)
            break;
        RequestQuit();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(window, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!saver)
            break;
        RequestQuit();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
