// frame_loop.cpp - the run of the saver, the preview and the development window: create the windows
// of the mode, drive every renderer from a loop that never waits, and tear down on the quit message.
#include "frame_loop.h"

#include <algorithm>

#include "log/log.h"
#include "render/renderer.h"
#include "saver_windows.h"

namespace {

constexpr float kMaxFrameStep = 0.1f;
constexpr int kDevWindowWidth = 1280;
constexpr int kDevWindowHeight = 800;

// The preview: a child filling the host's client area (0 x 0 when the host cannot be asked).
HWND CreatePreviewChild(HINSTANCE instance, HWND host)
{
    RECT client = {};
    GetClientRect(host, &client);
    return CreateWindowExW(0, kWindowClassName, L"Glimmerfall", WS_CHILD | WS_VISIBLE, 0, 0,
                           client.right - client.left, client.bottom - client.top, host, nullptr,
                           instance, nullptr);
}

HWND CreateDevWindow(HINSTANCE instance)
{
    return CreateWindowExW(0, kWindowClassName, L"Glimmerfall (dev)",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           kDevWindowWidth, kDevWindowHeight, nullptr, nullptr, instance, nullptr);
}

// One window with its renderer. A window whose renderer fails is destroyed here: it is in no list,
// so nothing else would.
bool CreateSingleWindow(HINSTANCE instance, RunMode mode, HWND hostWindow, const Settings& settings)
{
    HWND window = (mode == RunMode::Preview && hostWindow) ? CreatePreviewChild(instance, hostWindow)
                                                           : CreateDevWindow(instance);
    if (!window)
        return false;
    if (AttachRenderer(window, settings))
        return true;
    DestroyWindow(window);
    return false;
}

} // namespace

float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond)
{
    float step = static_cast<float>(elapsedTicks) / static_cast<float>(ticksPerSecond);
    return std::min(step, kMaxFrameStep);
}

int RunFrameLoop()
{
    LARGE_INTEGER frequency, previous;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&previous);

    MSG msg = {};
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                DestroyAll();
                if (g_runMode == RunMode::Saver)
                    ShowCursor(TRUE); // undoes the hiding of CreateSaverWindows
                return static_cast<int>(msg.wParam);
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }

        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const float step = FrameStepSeconds(now.QuadPart - previous.QuadPart, frequency.QuadPart);
        previous = now;

        // Every renderer draws even after one has failed; the quit is taken on the next drain.
        for (const auto& renderer : g_renderers) {
            if (!renderer->Frame(step))
                RequestQuit();
        }
    }
}

int RunLoopingMode(HINSTANCE instance, RunMode mode, HWND hostWindow, const Settings& settings)
{
    RegisterWindowClassOnce(instance);

    const bool ready = mode == RunMode::Saver ? CreateSaverWindows(instance, settings)
                                              : CreateSingleWindow(instance, mode, hostWindow, settings);
    if (!ready) {
        Log("window/renderer init failed (mode=%d)", static_cast<int>(mode));
        DestroyAll();
        return 1;
    }
    return RunFrameLoop();
}
