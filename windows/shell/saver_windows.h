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
#include "monitor_plan.h"
#include "run_mode.h"

class Renderer;

// The mode of this run; set once by the entry right after parsing the command line.
extern RunMode g_runMode;

// Two parallel lists: entry i of g_windows is drawn by entry i of g_renderers. AttachRenderer is
// the only writer that appends, DestroyAll the only one that removes. g_renderers owns its renderers.
extern std::vector<HWND> g_windows;
extern std::vector<std::unique_ptr<Renderer>> g_renderers;
// Saver windows without a renderer: the plain black windows of the monitors that show no rain
// ("main monitor only"). They end the run on input like the others; DestroyAll destroys them.
extern std::vector<HWND> g_blankWindows;

extern bool g_quitPosted;     // the quit message has been posted (at most once per process)
extern bool g_mouseOriginSet; // g_mouseOrigin holds the first pointer position seen, in screen pixels
extern POINT g_mouseOrigin;
extern bool g_windowClassRegistered;
// Set by WM_DISPLAYCHANGE in the saver; the frame loop then calls FollowMonitors.
extern bool g_monitorsChanged;

// The class of every window that shows the rain (saver, preview child, development window).
inline constexpr wchar_t kWindowClassName[] = L"GlimmerfallWindow";

// Registers the window class the first time it is called; the result is not checked, because a
// missing class makes the next CreateWindowExW fail and that is reported there.
void RegisterWindowClassOnce(HINSTANCE instance);

// Posts the quit message with exit code 0, the first time only.
void RequestQuit();

// Gives `window` a new, ready Renderer and appends both to the lists. The renderer's rain gets a
// seed of its own (NewRainSeed with its place in the list), so no two windows and no two runs show
// the same rain. On false nothing was added and the window is untouched.
bool AttachRenderer(HWND window, const Settings& settings);

// Shuts down and destroys every renderer, then destroys every window still alive; empties the lists.
// Also drops the console display registration.
void DestroyAll();

// Saver mode: a borderless topmost window at `rect`, not yet visible; null when it cannot be made.
HWND CreateSaverWindow(HINSTANCE instance, const RECT& rect);
// Takes `window` out of the lists (so its WM_DESTROY does not end the run), shuts down and destroys
// its renderer if it has one, and destroys the window.
void DestroySaverWindow(HWND window);

// Saver mode: the borderless topmost windows that PlanSaverWindows gives for the monitors and
// the `monitors` setting (one per monitor each with its renderer; or a renderer on the main
// monitor and black windows on the others; or one renderer over all monitors). A window with a
// renderer is shown once the renderer is ready; black windows are shown once one renderer runs.
// True when at least one window has a renderer; then the pointer is hidden (one ShowCursor(FALSE)),
// the first window with a renderer is in the foreground and registered for the console display's
// state. Keeps `instance` and `settings` for FollowMonitors.
bool CreateSaverWindows(HINSTANCE instance, const Settings& settings);

// After WM_DISPLAYCHANGE: asks for the monitors again and makes the windows follow the new plan
// (SyncSaverWindows). False when no window with a renderer is left; the run must then end.
bool FollowMonitors();

// The monitor enumeration's callback: appends each monitor's full rectangle, and whether it is the
// primary monitor, to the std::vector<PlanMonitor> whose address is `data`. Always continues.
BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data);

// Whether the picture of `window` can be seen as far as the window itself knows: it and its
// parents are visible, its top-level window is not minimised (IsIconic), and no WM_SIZE with
// SIZE_MINIMIZED has come since the last other WM_SIZE.
bool WindowCanBeSeen(HWND window);
void MarkMinimised(HWND window, bool minimised);

LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stand-ins for tests: a fixed monitor list (more monitors than the display has) or a renderer that
// fails on one monitor. The program never changes them; the defaults are the real calls.
struct SaverSeams {
    // Fills `monitors` with the monitors' full rectangles in enumeration order (at start and after
    // every WM_DISPLAYCHANGE).
    void (*collectMonitors)(std::vector<PlanMonitor>& monitors);
    // Initialises `renderer` for `window` with the rain seed `seed`; true when it is ready to draw.
    bool (*initRenderer)(Renderer& renderer, HWND window, const Settings& settings, uint64_t seed);
};
extern SaverSeams g_saverSeams;
extern const SaverSeams kRealSaverSeams;
