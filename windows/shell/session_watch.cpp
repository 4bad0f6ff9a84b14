// session_watch.cpp - the session's lock and connection state from WM_WTSSESSION_CHANGE.
#include "session_watch.h"

#include <wtsapi32.h>

#include "log/log.h"
#include "shell_seams.h"

namespace {

const char* KindOf(WPARAM event)
{
    return event == WTS_CONSOLE_CONNECT || event == WTS_CONSOLE_DISCONNECT ? "console" : "remote";
}

void LogResumedIfSeen(const SessionWatch& watch)
{
    if (!SessionHidesDrawing(watch))
        Log("session: drawing resumes");
}

} // namespace

void WatchSession(SessionWatch& watch, HWND window)
{
    if (window == watch.window)
        return;
    if (watch.window)
        g_shellSeams.unregisterSession(watch.window);
    watch.window = nullptr;
    if (!window)
        return;
    if (g_shellSeams.registerSession(window)) {
        watch.window = window;
        return;
    }
    // Without it the run draws on while the session is locked, as it always did.
    if (!watch.failureLogged)
        Log("session: WTSRegisterSessionNotification failed, GetLastError=%lu", GetLastError());
    watch.failureLogged = true;
}

void ForgetSessionWindow(SessionWatch& watch, HWND window)
{
    if (!window || window != watch.window)
        return;
    g_shellSeams.unregisterSession(window);
    watch.window = nullptr;
}

void StopWatchingSession(SessionWatch& watch)
{
    if (watch.window)
        g_shellSeams.unregisterSession(watch.window);
    watch.window = nullptr;
    watch.locked = false;
    watch.disconnected = false;
}

void OnSessionChange(SessionWatch& watch, WPARAM event)
{
    const bool hiddenBefore = SessionHidesDrawing(watch);
    switch (event) {
    case WTS_SESSION_LOCK:
        if (watch.locked)
            return;
        watch.locked = true;
        Log(hiddenBefore ? "session: locked" : "session: locked, drawing stops");
        return;
    case WTS_SESSION_UNLOCK:
        if (!watch.locked)
            return;
        watch.locked = false;
        Log("session: unlocked");
        LogResumedIfSeen(watch);
        return;
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT:
        if (watch.disconnected)
            return;
        watch.disconnected = true;
        Log(hiddenBefore ? "session: %s disconnected" : "session: %s disconnected, drawing stops", KindOf(event));
        return;
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
        if (!watch.disconnected)
            return;
        watch.disconnected = false;
        Log("session: %s connected", KindOf(event));
        LogResumedIfSeen(watch);
        return;
    default:
        return;
    }
}
