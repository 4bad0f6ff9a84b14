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

#include "render/renderer.h"

RunMode g_runMode = RunMode::Config;
std::vector<HWND> g_windows;
std::vector<std::unique_ptr<Renderer>> g_renderers;
bool g_quitPosted = false;
bool g_mouseOriginSet = false;
POINT g_mouseOrigin = {0, 0};
bool g_windowClassRegistered = false;

namespace {

// A pointer move further than this from the origin, on either axis, ends the saver.
constexpr LONG kMouseSlackPixels = 4;

void CollectRealMonitors(std::vector<RECT>& rects)
{
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, reinterpret_cast<LPARAM>(&rects));
}

bool InitRealRenderer(Renderer& renderer, HWND window, const Settings& settings)
{
    return renderer.InitForWindow(window, settings);
}

bool IsWindowOfRun(HWND window)
{
    return std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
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
    if (!g_saverSeams.initRenderer(*renderer, window, settings))
        return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(renderer.get()));
    g_windows.push_back(window);
    g_renderers.push_back(std::move(renderer));
    return true;
}

void DestroyAll()
{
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
}

BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
    return TRUE;
}

bool CreateSaverWindows(HINSTANCE instance, const Settings& settings)
{
    std::vector<RECT> monitors;
    g_saverSeams.collectMonitors(monitors);
    if (monitors.empty())
        monitors.push_back(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});

    for (const RECT& r : monitors) {
        // Not visible yet: a window is shown only once its renderer is ready.
        HWND window = CreateWindowExW(WS_EX_TOPMOST, kWindowClassName, L"Glimmerfall", WS_POPUP,
                                      r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                      nullptr, instance, nullptr);
        if (!window)
            continue;
        if (AttachRenderer(window, settings))
            ShowWindow(window, SW_SHOW);
        else
            DestroyWindow(window);
    }
    if (g_renderers.empty())
        return false;

    ShowCursor(FALSE);
    SetForegroundWindow(g_windows.front());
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
        // Only a window of the run ends it: a saver window whose renderer failed is destroyed at
        // start, and the other monitors must go on.
        if (IsWindowOfRun(window))
            RequestQuit();
        return 0;
    case WM_SIZE:
        // Minimising reports 0 x 0; the renderer keeps its size and gets the real one on restore.
        if (wParam != SIZE_MINIMIZED) {
            if (Renderer* renderer = RendererOf(window))
                renderer->Resize(LOWORD(lParam), HIWORD(lParam));
        }
        return 0;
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
