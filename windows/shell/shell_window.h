// shell_window.h - the one window class of a looping run (saver windows, blank saver windows, the
// hosted preview, the development window) and its window procedure with the input rules that end
// a run.
//
// Each window is created with its run (CreateShellWindow) and keeps a pointer to it in
// GWLP_USERDATA from WM_NCCREATE on; the procedure finds the window's renderer through the run.
#pragma once

#include <windows.h>

struct LoopingRun;

inline constexpr wchar_t kWindowClassName[] = L"GlimmerfallWindow";

// Registers the window class unless the process already has it; the result is not checked, because
// a missing class makes the next CreateWindowExW fail and that is reported there.
void RegisterWindowClassOnce(HINSTANCE instance);

// A window of the class that belongs to `run`, at (x, y) with the outer size width x height; null
// when it cannot be made.
HWND CreateShellWindow(LoopingRun& run, DWORD exStyle, const wchar_t* title, DWORD style, int x, int y,
                       int width, int height, HWND parent);

// The run `window` belongs to; null for a window made without one.
LoopingRun* RunOfWindow(HWND window);

// Whether the picture of `window` can be seen as far as the window itself knows: it and its
// parents are visible, its top-level window is not minimised (IsIconic), and no WM_SIZE with
// SIZE_MINIMIZED has come since the last other WM_SIZE.
bool WindowCanBeSeen(HWND window);

// The saver ends on any key, a main mouse button or a pointer move of more than 4 pixels from the
// first position seen; the hosted preview and the development window end only on Escape or when
// closed. Every end goes through RequestQuit, and the frame loop takes the quit message from there.
// The saver swallows SC_SCREENSAVE; session changes reach the run's SessionWatch.
LRESULT CALLBACK ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
