// looping_mode.cpp - the windows of each looping mode and the run around the frame loop.
#include "looping_mode.h"

#include "frame_loop.h"
#include "log/log.h"
#include "looping_run.h"
#include "preview_host.h"
#include "saver_windows.h"
#include "shell_window.h"

namespace {

constexpr int kDevWindowWidth = 1280;
constexpr int kDevWindowHeight = 800;

// The hosted preview: a child filling the host's client area (0 x 0 when the host cannot be asked).
HWND CreateHostedPreviewWindow(LoopingRun& run, HWND host)
{
    RECT client = {};
    GetClientRect(host, &client);
    return CreateShellWindow(run, 0, L"Glimmerfall", WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left,
                             client.bottom - client.top, host);
}

HWND CreateDevWindow(LoopingRun& run)
{
    return CreateShellWindow(run, 0, L"Glimmerfall (dev)", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, kDevWindowWidth, kDevWindowHeight, nullptr);
}

// One window with its renderer. A window whose renderer fails is destroyed here: it is not one of
// the run's, so nothing else would.
bool CreateSingleWindow(LoopingRun& run, HWND hostWindow)
{
    const bool hosted = run.mode == RunMode::Preview && hostWindow;
    if (hosted && !AcceptPreviewHost(hostWindow))
        return false;
    HWND window = hosted ? CreateHostedPreviewWindow(run, hostWindow) : CreateDevWindow(run);
    if (!window)
        return false;
    if (AttachRenderer(run, window))
        return true;
    DestroyWindow(window);
    return false;
}

} // namespace

int RunLoopingMode(HINSTANCE instance, RunMode mode, HWND hostWindow, const Settings& settings)
{
    RegisterWindowClassOnce(instance);
    LoopingRun run(mode, instance, settings);

    const bool ready = mode == RunMode::Saver ? CreateSaverWindows(run) : CreateSingleWindow(run, hostWindow);
    if (!ready) {
        Log(LOG_SHELL_INIT_FAILED, static_cast<int>(mode));
        DestroyAll(run);
        return 1;
    }
    // The hosted preview ends with its host, whoever takes the host away.
    const PreviewHostWatch hostWatch(run, mode == RunMode::Preview ? hostWindow : nullptr);
    return RunFrameLoop(run);
}
