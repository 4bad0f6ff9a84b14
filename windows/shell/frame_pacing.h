// frame_pacing.h - how a window's rain keeps time with its monitor: the refresh rate as the exact
// ratio Windows reports, how many refreshes each frame stays on screen (the cadence) by the
// settings and the power source, the sync interval and the moments that draw and present each
// frame, and the rain's step. Pure; built and tested natively.
//
// The display paces, the CPU follows it. A frame of k refreshes is presented with sync interval k
// up to DXGI's 4, and the display holds it back. Above 4 the frame is drawn as soon as the last one
// was presented and presented with interval 1 a quarter of a refresh after vertical blank number
// (last + k - 1), found from the swap chain's frame statistics (a refresh count and its time, not
// a wake-up, so timer jitter does not move the estimate). A CPU deadline stays behind the display
// as the backstop where Present does not wait (VSync forced off, no statistics): its period is k
// refreshes less the clocks' tolerance, so that a waiting display, whose clock may run a little
// fast against the CPU's, is never held back by it.
#pragma once

#include <cstdint>

#include "core/settings.h"

// The three fields of the system's power status that decide whether to save power.
struct PowerStatusFields {
    uint8_t acLineStatus;     // 0 offline, 1 online, 255 unknown
    uint8_t batteryFlag;      // 128: no system battery
    uint8_t systemStatusFlag; // 1: battery saver on
};

enum class PowerSource { Mains, Battery, BatterySaver };

// Battery when the line is reported offline and a battery is present, else BatterySaver when that is
// on, else Mains: an unknown line status or a machine without a battery runs as on mains.
PowerSource PowerSourceOf(const PowerStatusFields& status);
inline bool PowerWantsSaving(PowerSource source) { return source != PowerSource::Mains; }

// A refresh rate in hertz as numerator / denominator, as the display configuration reports it:
// 60000 / 1001 for a 59.94 Hz panel that the whole-hertz reading calls 59.
struct RefreshRate {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
};

// The rate a monitor runs at: a reading below 2 Hz (0 and 1 are Windows' "hardware default", 0 also
// an unreadable rate), a zero denominator or one above 1000 Hz counts as 60 Hz.
RefreshRate UsableRefreshRate(RefreshRate reported);
// A rate in thousandths of a hertz, rounded to the nearest (after UsableRefreshRate).
uint32_t RefreshMilliHz(RefreshRate rate);

// How many refreshes of a `refreshMilliHz` monitor each frame stays on screen. Settings.frameRate 0
// (and every value it does not know): the k whose rate R / k lies nearest 60 by ratio, a tie taking
// the lower rate (1 below 60 Hz); 2, and any setting while power wants saving with
// powerSaverOnBattery on: the highest rate not above 30, ceil(R / 30); 1: every refresh. A rate
// below 2 Hz counts as 60 Hz.
uint32_t RefreshesPerFrame(const Settings& settings, uint32_t refreshMilliHz, bool powerWantsSaving);

// DXGI's longest sync interval.
constexpr uint32_t kLongestSyncInterval = 4;

// The clock the deadlines are kept on: 100-ns units, as a waitable timer counts.
constexpr int64_t kPacingTicksPerSecond = 10000000;

// A window's cadence: k refreshes of its monitor per frame.
struct Cadence {
    uint32_t refreshesPerFrame = 1; // k
    uint32_t syncInterval = 1;      // k up to 4; 1 past that, presented at a phase-locked moment
    bool phaseLocked = false;       // k > 4: the loop picks the moment of each Present
    int64_t refreshTicks = 0;       // one refresh, rounded down (at least 1 tick)
    int64_t frameTicks = 0;         // k refreshes, rounded down: the CPU deadline's period
    float frameSeconds = 0.0f;      // k refreshes in seconds: the rain's step while the cadence holds
    double framesPerSecond = 0.0;   // R / k
};
// The cadence of k (0 counts as 1) refreshes at `refresh` (after UsableRefreshRate).
Cadence CadenceOf(RefreshRate refresh, uint32_t refreshesPerFrame);

// The deadline of the next frame, drawn at `now`: one period after the last deadline, so that the
// rate holds on average; when the loop has fallen behind by more than a period (a slow frame, a pause
// while hidden) it starts again from `now`, without catching up.
int64_t NextFrameDeadline(int64_t lastDeadline, int64_t now, int64_t period);

// How far the CPU's clock and the display's may run apart (both crystals of about 50 ppm, doubled):
// the backstop's period is a frame less this much.
constexpr int64_t kClockToleranceDivisor = 5000; // 200 ppm
int64_t BackstopPeriod(const Cadence& cadence);

// A deadline this close counts as reached: a timer may wake a little early by the loop's clock, and
// waiting again for a sliver of time would only cost a pass.
constexpr int64_t kDeadlineSlackTicks = kPacingTicksPerSecond / 2000; // 0.5 ms

// A vertical blank the display reported (the swap chain's frame statistics): its running count and
// when it happened, on the pacing clock.
struct VBlankSample {
    uint64_t refreshCount = 0;
    int64_t at = 0;
};

// What the loop knows of one window's frames. GUI thread only (it lives in the window's RainWindow).
struct WindowPacing {
    Cadence cadence;
    int64_t deadline = 0;      // the next frame is not begun before it
    uint64_t framesInView = 0; // begun since the window came into view (or the pacing started)
    int64_t lastBegunAt = 0;   // when the last frame began, for the measured step
    // Phase-locked: a frame is drawn and waits for `presentAt`, aimed at vertical blank `aimedRefresh`.
    bool drawnAhead = false;
    int64_t presentAt = 0;
    bool aimKnown = false;
    uint64_t aimedRefresh = 0;
    uint64_t lateFrames = 0; // frames that missed the cadence (BeginFrame, PlanPresent)
    int64_t drawTicks = 0;   // how long its last frame took to draw (and present, k <= 4)
    int64_t lastPresentAt = 0; // phase-locked: when the last frame drawn ahead was presented
};

// A fresh window: its first frame is due at `now`, its first step measured from `now`.
void StartPacing(WindowPacing& pacing, const Cadence& cadence, int64_t now);
// Another cadence (another monitor, setting or power source): the deadline stays; the next frame
// steps by the time measured and the one after it is due at once, as in a fresh window.
void SetCadence(WindowPacing& pacing, const Cadence& cadence);
// The window cannot be seen: a frame drawn ahead is dropped, and the next one, due at once, steps
// by the time measured.
void NoteHidden(WindowPacing& pacing);

// Whether a frame begins at `now`: none waits to be presented and its deadline is reached.
bool FrameDue(const WindowPacing& pacing, int64_t now);
// A frame begins at `now`; returns the rain's step. The cadence holds when the frame begins at most
// half a frame after its deadline (each Present is queued a frame ahead, so it still meets its
// refresh) and the last frame took no longer than a frame to draw: the step is then exactly k / R,
// the time the frame will be on screen. Otherwise the frame counts late (unless it is the first in
// view) and steps by the time measured since the last (FrameStepSeconds).
float BeginFrame(WindowPacing& pacing, int64_t now);
// The frame begun last was drawn and presented; the clock reads `now`. The second frame in view is
// due at once, so that each Present is queued a whole frame before the display shows it and a late
// wake-up never makes it miss its refresh; after that one backstop period after the last deadline
// (NextFrameDeadline), but never more than a quarter of a frame before `now`.
void EndPresentedFrame(WindowPacing& pacing, int64_t now);

// Phase-locked: the frame begun last is drawn, the clock reads `now`, and `vblank` (when `known`)
// is the latest vertical blank reported. Sets the moment of its Present: a quarter of a refresh after
// vertical blank (last shown + k - 1), or the next refresh's when that one has passed (a late frame);
// without a report, one backstop period after the last Present.
void PlanPresent(WindowPacing& pacing, int64_t now, bool known, const VBlankSample& vblank);
// Phase-locked: whether the frame drawn ahead is presented at `now` (never more than an eighth of a
// refresh early: a Present before vertical blank k - 1 would show at it).
bool PresentDue(const WindowPacing& pacing, int64_t now);
// Phase-locked: the frame drawn ahead was presented; the next one is drawn at once.
void NotePresented(WindowPacing& pacing, int64_t now);

// Whether the window's frame, due at `now`, may begin although another window's frame drawn ahead is
// to be presented at `otherPresentAt`: only when its drawing (as long as its last) ends half a
// millisecond before. A phase-locked Present has a quarter of a refresh to spare; a frame of
// interval k is queued a frame ahead and loses nothing by waiting.
bool FrameFitsBefore(const WindowPacing& pacing, int64_t now, int64_t otherPresentAt);

// When the loop must look at the window again (it can be seen): the Present of a frame drawn ahead,
// else the deadline of its next frame.
int64_t NextWake(const WindowPacing& pacing);

// The time step of a frame that does not keep the cadence, in seconds: the counter difference over
// the counter frequency, both as 32-bit floats, capped at 0.1 s. Not limited from below.
float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond);
