// saver_windows.h - the saver's windows for the monitors: one topmost window per monitor (or the
// plan the `monitors` setting asks for, monitor_plan.h) at start, and again whenever the monitors
// change while the saver runs.
#pragma once

struct LoopingRun;

// The borderless topmost windows that the monitor plan gives for the monitors and
// run.settings.monitors (one per monitor each with its renderer; or a renderer on the main
// monitor and black windows on the others; or one renderer over all monitors). A window with a
// renderer is shown once the renderer is ready; black windows are shown once one renderer runs.
// True when at least one window has a renderer; then the pointer is hidden (one ShowCursor(FALSE)),
// the first window with a renderer is in the foreground and registered for the console display's
// state.
bool CreateSaverWindows(LoopingRun& run);

// After WM_DISPLAYCHANGE: asks for the monitors again and makes the windows follow the new plan
// (SyncSaverWindows). False when no window with a renderer is left; the run must then end.
bool FollowMonitors(LoopingRun& run);
