// preview_host.cpp - the /p preview's host: its acceptance and its watch (see preview_host.h).
#include "preview_host.h"

#include <cstdint>

#include "log/log.h"
#include "looping_run.h"
#include "shell_seams.h"

namespace {

// The watched run and its host. A thread timer's procedure gets no context of its own, and the
// process has one run.
LoopingRun* g_watchedRun = nullptr;
HWND g_watchedHost = nullptr;

unsigned long long HandleValue(HWND window)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window));
}

void CALLBACK CheckHost(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_watchedRun || IsWindow(g_watchedHost) || g_watchedRun->quitPosted)
        return;
    Log(LOG_SHELL_HOST_GONE, HandleValue(g_watchedHost));
    RequestQuit(*g_watchedRun);
}

} // namespace

bool AcceptPreviewHost(HWND host)
{
    const HWND shell = g_shellSeams.shellWindow();
    const char* refusal = !IsWindow(host)                ? LOG_SHELL_HOST_NOT_A_WINDOW
                          : host == GetDesktopWindow()   ? LOG_SHELL_HOST_DESKTOP
                          : shell && host == shell       ? LOG_SHELL_HOST_SHELL
                                                         : nullptr;
    if (!refusal)
        return true;
    Log(LOG_SHELL_HOST_REFUSED, HandleValue(host), refusal);
    return false;
}

PreviewHostWatch::PreviewHostWatch(LoopingRun& run, HWND host)
{
    if (!host)
        return;
    timer_ = SetTimer(nullptr, 0, kHostWatchMs, CheckHost);
    if (!timer_) {
        Log(LOG_SHELL_HOST_WATCH_FAILED, GetLastError());
        return;
    }
    g_watchedRun = &run;
    g_watchedHost = host;
}

PreviewHostWatch::~PreviewHostWatch()
{
    if (!timer_)
        return;
    KillTimer(nullptr, timer_);
    g_watchedRun = nullptr;
    g_watchedHost = nullptr;
}
