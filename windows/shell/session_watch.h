// session_watch.h - whether the user's session can be seen, as the system reports it to a window
// registered with WTSRegisterSessionNotification: while the session is locked or disconnected
// (console or remote) nothing is drawn, and the rain goes on where it stopped afterwards.
//
// Flip-model swap chains never report occlusion on Windows, so a locked workstation would
// otherwise go on drawing behind the lock screen. GUI thread only.
#pragma once

#include <windows.h>

// One run's registration and the session's state as last reported.
struct SessionWatch {
    HWND window = nullptr;      // the registered window; null when none is
    bool failureLogged = false; // a failed registration is logged once per run
    bool locked = false;        // from WTS_SESSION_LOCK until WTS_SESSION_UNLOCK
    bool disconnected = false;  // from a console or remote disconnect until the next connect
};

// Registers `window` for this session's changes (NOTIFY_FOR_THIS_SESSION) in place of the window
// registered before, keeping the state already reported: the session does not change because the
// run's first window did. A failure is logged the first time only; the run then draws as before.
void WatchSession(SessionWatch& watch, HWND window);
// A window going away drops its registration first, as the system asks; the next WatchSession
// registers the run's new first window. Other windows are left alone.
void ForgetSessionWindow(SessionWatch& watch, HWND window);
// Drops the registration, if any, and counts the session as seen again.
void StopWatchingSession(SessionWatch& watch);

// WM_WTSSESSION_CHANGE: lock, unlock, console and remote disconnect and connect update the state
// and log each change. Other events (logon, logoff, remote control) are left alone.
void OnSessionChange(SessionWatch& watch, WPARAM event);

// Whether the session's state hides every window of the run.
inline bool SessionHidesDrawing(const SessionWatch& watch) { return watch.locked || watch.disconnected; }
