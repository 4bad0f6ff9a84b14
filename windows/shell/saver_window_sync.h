// saver_window_sync.h - makes the saver's windows match a plan: at start (from no windows) and
// whenever the monitors change while the saver runs.
#pragma once

#include <vector>

#include "monitor_plan.h"

struct LoopingRun;

// Afterwards every planned window has exactly one window of the run at its rectangle (in
// virtual-screen pixels), with a renderer when it asks for one, and no other saver window is left:
//   - a window already at a planned rectangle stays as it is;
//   - a window whose rectangle kept its top-left corner (a monitor that changed size), or else its
//     size (a monitor that moved), is moved and resized; its renderer follows through WM_SIZE;
//   - windows no planned window claims are destroyed with their renderers;
//   - planned windows left over get a new window, shown once its renderer is ready (a window whose
//     renderer fails is destroyed and the entry stays empty);
//   - every renderer is told its planned window's clock area.
// Windows with and without a renderer are matched only among their own kind. New plain windows are
// shown only when some window has a renderer. True when at least one window has a renderer.
bool SyncSaverWindows(LoopingRun& run, const std::vector<PlannedWindow>& plan);
