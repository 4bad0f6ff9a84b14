// shell_window.cpp - the window class of a looping run and the input that ends it.
#include "shell_window.h"

#include <windowsx.h>

#include <cstdlib>

#include "frame_pacer.h"
#include "looping_run.h"
#include "render/renderer.h"
#include "session_watch.h"
#include "shell_seams.h"

namespace {

// A pointer move further than this from the origin, on either axis, ends the saver.
constexpr LONG kMouseSlackPixels = 4;

// Set on a window between WM_SIZE with SIZE_MINIMIZED and the next WM_SIZE.
constexpr wchar_t kMinimisedProperty[] = L"GlimmerfallMinimised";

void MarkMinimised(HWND window, bool minimised)
{
    if (minimised)
        SetPropW(window, kMinimisedProperty, reinterpret_cast<HANDLE>(1));
    else
        RemovePropW(window, kMinimisedProperty);
}

// The first move ever seen sets the origin (in every mode; the move the system sends when a window
// appears under the pointer is usually that one). After that only the saver reacts.
void OnMouseMove(LoopingRun& run, HWND window, LPARAM lParam)
{
    POINT pos = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &pos);
    if (!run.mouseOriginSet) {
        run.mouseOrigin = pos;
        run.mouseOriginSet = true;
        return;
    }
    if (run.mode == RunMode::Saver && (std::labs(pos.x - run.mouseOrigin.x) > kMouseSlackPixels ||
                                       std::labs(pos.y - run.mouseOrigin.y) > kMouseSlackPixels))
        RequestQuit(run);
}

LRESULT OnRunMessage(LoopingRun& run, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool saver = run.mode == RunMode::Saver;
    switch (message) {
    case WM_CLOSE:
        RequestQuit(run);
        return 0;
    case WM_DESTROY:
        MarkMinimised(window, false);
        ForgetSessionWindow(run.session, window);
        // Only a window of the run ends it: a saver window whose renderer failed is destroyed at
        // start, and the other monitors must go on.
        if (IsWindowOfRun(run, window))
            RequestQuit(run);
        return 0;
    case WM_SIZE:
        // Minimising reports 0 x 0; the renderer keeps its size and gets the real one on restore.
        // Until then the frame loop leaves it alone.
        MarkMinimised(window, wParam == SIZE_MINIMIZED);
        if (wParam != SIZE_MINIMIZED) {
            if (Renderer* renderer = RendererOf(run, window))
                renderer->Resize(LOWORD(lParam), HIWORD(lParam));
        }
        return 0;
    case WM_DISPLAYCHANGE:
        // Every top-level window hears it; the frame loop follows the monitors once.
        if (saver)
            run.monitorsChanged = true;
        run.pacingChanged = true; // a refresh rate may have changed
        if (Renderer* renderer = RendererOf(run, window))
            renderer->FollowDisplays(); // a monitor may have turned HDR on or off
        break;
    case WM_WINDOWPOSCHANGED:
        NoteWindowMoved(run, window);
        break; // the default handling sends WM_SIZE and WM_MOVE
    case WM_POWERBROADCAST:
        OnPowerBroadcast(run.display, wParam, lParam);
        if (IsPowerSourceBroadcast(wParam, lParam))
            UpdatePowerSource(run);
        return TRUE;
    case WM_WTSSESSION_CHANGE:
        OnSessionChange(run.session, wParam);
        return 0;
    case WM_SYSCOMMAND:
        // The idle timeout must not start a second saver over one started by hand.
        if (saver && (wParam & 0xFFF0) == SC_SCREENSAVE)
            return 0;
        break;
    case WM_SETCURSOR:
        if (!saver)
            break;
        SetCursor(nullptr);
        return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!saver && wParam != VK_ESCAPE)
            break;
        RequestQuit(run);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(run, window, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!saver)
            break;
        RequestQuit(run);
        return 0;
    default:
        break;
    }
    return g_shellSeams.defaultWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterWindowClassOnce(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(instance, kWindowClassName, &wc))
        return;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = ShellWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClassName;
    RegisterClassExW(&wc);
}

HWND CreateShellWindow(LoopingRun& run, DWORD exStyle, const wchar_t* title, DWORD style, int x, int y,
                       int width, int height, HWND parent)
{
    return CreateWindowExW(exStyle, kWindowClassName, title, style, x, y, width, height, parent, nullptr,
                           run.instance, &run);
}

LoopingRun* RunOfWindow(HWND window)
{
    return reinterpret_cast<LoopingRun*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool WindowCanBeSeen(HWND window)
{
    return IsWindowVisible(window) && !IsIconic(GetAncestor(window, GA_ROOT)) &&
           !GetPropW(window, kMinimisedProperty);
}

LRESULT CALLBACK ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    LoopingRun* run = RunOfWindow(window);
    if (!run)
        return DefWindowProcW(window, message, wParam, lParam);
    return OnRunMessage(*run, window, message, wParam, lParam);
}
