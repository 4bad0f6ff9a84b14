// preview_host.h - the host window of the /p preview (the display settings' small picture of a
// monitor): which windows may host it, and the watch that ends the run once the host is gone.
//
// The desktop window and the shell's window never host it: a child there would be a full-screen
// picture that nothing ends. They, and a handle that is no window, are refused with one log line
// (LOG_SHELL_HOST_REFUSED), and the run fails to start. A host may vanish without its child
// hearing of it (when its process is killed, Wine keeps the child; Windows may too), so the run
// looks at its host every kHostWatchMs and ends (exit code 0) once it is no window.
//
// GUI thread only; one watch at a time in a process.
#pragma once

#include <windows.h>

struct LoopingRun;

constexpr UINT kHostWatchMs = 500;

// Whether `host` may host the preview; a refusal is logged.
bool AcceptPreviewHost(HWND host);

// Watches `host` for the run's lifetime from a thread timer (the preview's own window may go
// silently with its host, and its timers with it). A null host is not watched.
class PreviewHostWatch {
public:
    PreviewHostWatch(LoopingRun& run, HWND host);
    ~PreviewHostWatch();
    PreviewHostWatch(const PreviewHostWatch&) = delete;
    PreviewHostWatch& operator=(const PreviewHostWatch&) = delete;

private:
    UINT_PTR timer_ = 0;
};
