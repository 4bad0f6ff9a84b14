// display_model.h - a modelled flip-model display behind the shell's seams, for the pacing tests and
// the cadence table: each monitor refreshes every 1/R of its own clock (drifting against the CPU's by
// a few ppm), a Present shows its frame at the first vertical blank after it and no sooner than its
// sync interval after the frame before, at most three frames wait in the queue (a fourth Present
// blocks until one is shown), and the frame statistics report the latest blank. The CPU's timer
// wakes up to a set jitter late, at random; drawing takes a set time. The frame loop runs for real
// on the model's clock until the run's time is up.
//
// GUI thread only; one model at a time (the seams are plain functions).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

#include "shell/frame_pacing.h"

struct LoopingRun;

struct ModelMonitor {
    RefreshRate rate;
    double driftPpm = 0;     // the display's clock against the CPU's: + runs slow
    double startPhase = -1;  // how far through a refresh the run starts (0 to 1); below 0 at random
};

struct ModelOptions {
    int64_t seconds = 60;            // of the model's clock
    int64_t jitterTicks = 10000;     // the timer wakes up to this late (uniformly), 1 ms
    int64_t drawTicks = 10000;       // a frame's drawing, 1 ms
    uint64_t seed = 1;
    bool statistics = true;          // the swap chains report their vertical blanks
    PowerStatusFields power = {1, 1, 0};
};

// What one monitor showed.
struct ModelShown {
    uint64_t frames = 0;                       // presented
    uint64_t shownInTime = 0;                  // of them, shown before the run's time was up
    uint32_t refreshesPerFrame = 0;            // the window's cadence at the end
    uint64_t late = 0;                         // shown longer than that
    std::map<int64_t, uint64_t> held;          // refreshes each frame stayed: how many frames
    uint64_t loopLate = 0;                     // what the loop counted late
    uint64_t stepsOffCadence = 0;              // steps other than k / R after the first two frames
    std::vector<uint32_t> intervals;           // the sync intervals its Presents used (each once)
};

// Starts a model of `monitors` (one per window of `run`, in its order) and points the seams at it;
// the windows must be attached already (AttachRenderer), with renderers that draw nothing.
void StartDisplayModel(LoopingRun& run, const std::vector<ModelMonitor>& monitors, const ModelOptions& options);
// Runs the frame loop on the model until its time is up; returns the loop's exit code.
int RunDisplayModel(LoopingRun& run);
// What each monitor showed, by the run's window order.
const std::vector<ModelShown>& ModelResults();
