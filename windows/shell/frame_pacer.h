// frame_pacer.h - a run's cadences: the power source read through the shell's seam, and each
// window's refreshes per frame and sync interval on its own monitor at its exact refresh rate
// (frame_pacing.h has the rules). GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

struct LoopingRun;

// Reads the power status; when it is another source than the run knew (or the first read), stores
// it, logs one line ("power: on battery, at most 30 frames a second", "power: on mains") and marks
// the pacing changed. An unreadable status counts as mains.
void UpdatePowerSource(LoopingRun& run);

// Reads each window's monitor and refresh rate, sets its cadence (a changed one starts its pacing
// afresh at `now`) and its renderer's sync interval, logs them and clears run.pacingChanged.
void RetargetPacing(LoopingRun& run, int64_t now);

// WM_WINDOWPOSCHANGED of a rain window: marks the pacing changed when it is now on another monitor.
void NoteWindowMoved(LoopingRun& run, HWND window);
