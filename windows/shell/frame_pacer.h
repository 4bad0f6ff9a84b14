// frame_pacer.h - a run's frame rate: the power source read through the shell's seam, the target
// rate every window shares and each renderer's sync interval on its own monitor (frame_pacing.h
// has the rules). GUI thread only.
#pragma once

#include <windows.h>

struct LoopingRun;

// Reads the power status; when it is another source than the run knew (or the first read), stores
// it, logs one line ("power: on battery, at most 30 frames a second", "power: on mains") and marks
// the pacing changed. An unreadable status counts as mains.
void UpdatePowerSource(LoopingRun& run);

// Reads each window's monitor and refresh rate, sets run.targetFps and every renderer's sync
// interval, logs them and clears run.pacingChanged.
void RetargetPacing(LoopingRun& run);

// WM_WINDOWPOSCHANGED of a rain window: marks the pacing changed when it is now on another monitor.
void NoteWindowMoved(LoopingRun& run, HWND window);
