// session_watch.cpp - the session's lock and connection state from WM_WTSSESSION_CHANGE.
#include "session_watch.h"

#include <wtsapi32.h>

#include "log/log.h"
#include "shell_seams.h"

namespace {

const char* KindOf(WPARAM event)
{
    return event == WTS_CONSOLE_CONNECT || event == WTS_CONSOLE_DISCONNECT ? LOG_SESSION_CONSOLE : LOG_SESSION_REMOTE;
}

void LogResumedIfSeen(const SessionWatch& watch)
{
    if (!SessionHidesDrawing(watch))
        Log(LOG_SESSION_DRAWING_RESUMES);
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
        Log(LOG_SESSION_NOTIFICATION_FAILED, GetLastError());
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
        Log(hiddenBefore ? LOG_SESSION_LOCKED : LOG_SESSION_LOCKED_DRAWING_STOPS);
        return;
    case WTS_SESSION_UNLOCK:
        if (!watch.locked)
            return;
        watch.locked = false;
        Log(LOG_SESSION_UNLOCKED);
        LogResumedIfSeen(watch);
        return;
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT:
        if (watch.disconnected)
            return;
        watch.disconnected = true;
        Log(hiddenBefore ? LOG_SESSION_DISCONNECTED : LOG_SESSION_DISCONNECTED_DRAWING_STOPS, KindOf(event));
        return;
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
        if (!watch.disconnected)
            return;
        watch.disconnected = false;
        Log(LOG_SESSION_CONNECTED, KindOf(event));
        LogResumedIfSeen(watch);
        return;
    default:
        return;
    }
}
