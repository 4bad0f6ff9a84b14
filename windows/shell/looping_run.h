// looping_run.h - the state of one run of a mode that draws into windows (saver, hosted preview,
// development window): its windows, their renderers, the input seen so far and the flags the frame
// loop acts on. RunLoopingMode owns the one LoopingRun of the process on its stack; every window of
// the run points to it (shell_window.h), so the window procedure reaches it through the window.
//
// GUI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "core/settings.h"
#include "display_power.h"
#include "frame_pacing.h"
#include "run_mode.h"
#include "session_watch.h"

class Renderer;

// A window that shows a rain, with the renderer that draws it.
struct RainWindow {
    HWND window = nullptr;
    std::unique_ptr<Renderer> renderer; // null only while the run tears down
    HMONITOR monitor = nullptr;         // where the window was when its pacing was last set
    WindowPacing pacing;                // its cadence on that monitor and its frames' moments (frame_loop.h)
    bool seen = false;                  // the frame loop's last look found its picture can be seen
    bool showsBlack = false;            // the saver has gone dark and this window shows black
};

struct LoopingRun {
    LoopingRun(RunMode runMode, HINSTANCE runInstance, const Settings& runSettings);
    // Destroys whatever windows are left (DestroyAll), as they point to the run.
    ~LoopingRun();
    LoopingRun(const LoopingRun&) = delete;
    LoopingRun& operator=(const LoopingRun&) = delete;

    const RunMode mode;
    const HINSTANCE instance;
    const Settings settings; // every renderer's; the saver also makes the windows of new monitors with them

    // AttachRenderer is the only writer that appends; DestroyAll and DestroySaverWindow remove.
    std::vector<RainWindow> rainWindows;
    // Saver windows without a renderer: the plain black windows of the monitors that show no rain
    // ("main monitor only"). They end the run on input like the others.
    std::vector<HWND> blankWindows;

    bool quitPosted = false;     // the quit message has been posted (at most once per run)
    bool mouseOriginSet = false; // mouseOrigin holds the first pointer position seen, in screen pixels
    POINT mouseOrigin = {0, 0};
    bool monitorsChanged = false; // set by WM_DISPLAYCHANGE in the saver; the frame loop follows
    // The saver has run for settings.blankAfterMinutes: its windows show black, no frame is drawn.
    bool dark = false;
    ConsoleDisplayWatch display;  // the saver's registration for the console display's state
    SessionWatch session;         // the run's registration for the session's lock and connection

    // Frame pacing (frame_pacer.h): set when a cadence may have to change (a new window, a display
    // change, a window moved to another monitor, another power source); the frame loop then
    // re-targets before its next frame. Each window keeps its own cadence (RainWindow::pacing).
    bool pacingChanged = true;
    bool powerStatusRead = false;   // powerSource holds a status read at least once
    PowerSource powerSource = PowerSource::Mains;
    PowerSourceWatch power;         // the run's registration for power source and battery saver
};

// Posts the quit message with exit code 0, the first time only.
void RequestQuit(LoopingRun& run);

// Gives `window` a new, ready Renderer and appends both to run.rainWindows. The renderer's rain gets
// a seed of its own (NewRainSeed with its place in the list), so no two windows and no two runs
// show the same rain. On false nothing was added and the window is untouched.
bool AttachRenderer(LoopingRun& run, HWND window);

// Shuts down and destroys every renderer, then destroys every window still alive; empties the lists.
// Also drops the console display, power and session registrations.
void DestroyAll(LoopingRun& run);

// The renderer of `window`, or null for a window without one (or one not of the run).
Renderer* RendererOf(const LoopingRun& run, HWND window);
// Whether `window` is one of the run's windows, with or without a renderer.
bool IsWindowOfRun(const LoopingRun& run, HWND window);
