// saver_windows.h - the windows that show the rain and the state that ties them to their renderers:
// the shell's window class, one topmost window per monitor for the saver, the pairing of a window
// with a new Renderer, the teardown, and the window procedure with the input rules that end a run.
//
// Everything here lives for the whole process and is touched only on the GUI thread.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "core/settings.h"
#include "run_mode.h"

class Renderer;

// The mode of this run; set once by the entry right after parsing the command line.
extern RunMode g_runMode;

// Two parallel lists: entry i of g_windows is drawn by entry i of g_renderers. AttachRenderer is
// the only writer that appends, DestroyAll the only one that removes. g_renderers owns its renderers.
extern std::vector<HWND> g_windows;
extern std::vector<std::unique_ptr<Renderer>> g_renderers;

extern bool g_quitPosted;     // the quit message has been posted (at most once per process)
extern bool g_mouseOriginSet; // g_mouseOrigin holds the first pointer position seen, in screen pixels
extern POINT g_mouseOrigin;
extern bool g_windowClassRegistered;

// The class of every window that shows the rain (saver, preview child, development window).
inline constexpr wchar_t kWindowClassName[] = L"GlimmerfallWindow";

// Registers the window class the first time it is called; the result is not checked, because a
// missing class makes the next CreateWindowExW fail and that is reported there.
void RegisterWindowClassOnce(HINSTANCE instance);

// Posts the quit message with exit code 0, the first time only.
void RequestQuit();

// Gives `window` a new, ready Renderer and appends both to the lists. On false nothing was added
// and the window is untouched.
bool AttachRenderer(HWND window, const Settings& settings);

// Shuts down and destroys every renderer, then destroys every window still alive; empties both lists.
void DestroyAll();

// Saver mode: one borderless topmost window per monitor, each with its renderer, shown once the
// renderer is ready. True when at least one window has a renderer; then the pointer is hidden
// (one ShowCursor(FALSE)) and the first window is in the foreground.
bool CreateSaverWindows(HINSTANCE instance, const Settings& settings);

// The monitor enumeration's callback: appends each monitor's full rectangle to the
// std::vector<RECT> whose address is `data`. Always continues.
BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data);

LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stand-ins for tests: a fixed monitor list (more monitors than the display has) or a renderer that
// fails on one monitor. The program never changes them; the defaults are the real calls.
struct SaverSeams {
    // Fills `rects` with the monitors' full rectangles in enumeration order.
    void (*collectMonitors)(std::vector<RECT>& rects);
    // Initialises `renderer` for `window`; true when it is ready to draw.
    bool (*initRenderer)(Renderer& renderer, HWND window, const Settings& settings);
};
extern SaverSeams g_saverSeams;
extern const SaverSeams kRealSaverSeams;
