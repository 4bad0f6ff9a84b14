// host_window.cpp - a stand-in for the display settings: one plain top-level window whose handle
// tests pass to "/p <hwnd>" or "/c:<hwnd>".
//
//   host_window [width height [x y]]     client size (default 320 x 240) and its screen position
//                                        (default 40, 40)
//
// Once the window is up it prints one line and flushes it:
//   hwnd=<decimal handle> x=<client left> y=<client top> width=<w> height=<h>
// (the client area in screen pixels). Commands, one per line on its standard input:
//   children   prints one line per child window, then "end":
//              child hwnd=<decimal> class=<class name> x=<x> y=<y> width=<w> height=<h> visible=<0|1>
//              (x and y relative to the host's client area)
//   close      destroys the window; the host then prints "closed" and exits with 0.
// The end of standard input changes nothing (a host started with no input runs until it is killed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr wchar_t kClassName[] = L"GlimmerfallTestHost";

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM hostParam)
{
    HWND host = reinterpret_cast<HWND>(hostParam);
    wchar_t className[128] = {};
    GetClassNameW(child, className, 128);
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&rect), 2);
    std::printf("child hwnd=%llu class=%ls x=%ld y=%ld width=%ld height=%ld visible=%d\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(child)), className, rect.left,
                rect.top, rect.right - rect.left, rect.bottom - rect.top, IsWindowVisible(child) ? 1 : 0);
    return TRUE;
}

// Reads standard input on its own thread so the window keeps answering messages meanwhile.
DWORD WINAPI WatchStdin(void* param)
{
    HWND host = static_cast<HWND>(param);
    char line[256];
    while (std::fgets(line, sizeof(line), stdin)) {
        if (std::strncmp(line, "children", 8) == 0) {
            EnumChildWindows(host, PrintChild, reinterpret_cast<LPARAM>(host));
            std::printf("end\n");
            std::fflush(stdout);
        } else if (std::strncmp(line, "close", 5) == 0) {
            PostMessageW(host, WM_CLOSE, 0, 0);
            break;
        }
    }
    return 0;
}

int Arg(int argc, char** argv, int index, int fallback)
{
    return index < argc ? std::atoi(argv[index]) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int width = Arg(argc, argv, 1, 320), height = Arg(argc, argv, 2, 240);
    const int x = Arg(argc, argv, 3, 40), y = Arg(argc, argv, 4, 40);
    HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        std::fprintf(stderr, "host_window: RegisterClassExW failed (%lu)\n", GetLastError());
        return 1;
    }

    // Outer size from the wanted client size.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer = {x, y, x + width, y + height};
    AdjustWindowRect(&outer, style, FALSE);
    HWND host = CreateWindowExW(0, kClassName, L"Glimmerfall test host", style, outer.left, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                instance, nullptr);
    if (!host) {
        std::fprintf(stderr, "host_window: CreateWindowExW failed (%lu)\n", GetLastError());
        return 1;
    }
    ShowWindow(host, SW_SHOW);
    UpdateWindow(host);

    RECT client = {};
    GetClientRect(host, &client);
    POINT origin = {0, 0};
    ClientToScreen(host, &origin);
    std::printf("hwnd=%llu x=%ld y=%ld width=%ld height=%ld\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(host)), origin.x, origin.y,
                client.right - client.left, client.bottom - client.top);
    std::fflush(stdout);

    HANDLE watcher = CreateThread(nullptr, 0, WatchStdin, host, 0, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (watcher)
        CloseHandle(watcher);
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}
