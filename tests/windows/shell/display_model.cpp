// display_model.cpp - the modelled display (see display_model.h).
#include "display_model.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>

#include "render/renderer.h"
#include "shell/frame_loop.h"
#include "shell/looping_run.h"
#include "shell/shell_seams.h"

namespace {

constexpr size_t kQueueDepth = 3; // DXGI's default frame latency

struct Monitor {
    ModelMonitor spec;
    double refresh = 0;    // CPU ticks per refresh, drift included
    double firstBlank = 0; // CPU ticks of blank 0
    bool shownAny = false;
    int64_t lastShown = 0;        // the blank the last frame appeared at
    std::deque<int64_t> queued;   // blanks the queued frames will appear at
    Renderer* renderer = nullptr;
    HWND window = nullptr;
};

struct Model {
    LoopingRun* run = nullptr;
    ModelOptions options;
    std::vector<Monitor> monitors;
    std::vector<ModelShown> shown;
    int64_t clock = 0;
    int64_t end = 0;
    std::mt19937_64 random;
};
Model g_model;

double BlankTime(const Monitor& m, int64_t blank) { return m.firstBlank + static_cast<double>(blank) * m.refresh; }
// The blank under way at `t` (the last one at or before it).
int64_t BlankAt(const Monitor& m, double t) { return static_cast<int64_t>(std::floor((t - m.firstBlank) / m.refresh)); }

size_t MonitorOf(const Renderer& renderer)
{
    for (size_t i = 0; i < g_model.monitors.size(); ++i)
        if (g_model.monitors[i].renderer == &renderer)
            return i;
    return 0;
}

void Present(size_t index)
{
    Monitor& m = g_model.monitors[index];
    ModelShown& shown = g_model.shown[index];
    const auto showUpTo = [&m](double t) {
        while (!m.queued.empty() && BlankTime(m, m.queued.front()) <= t)
            m.queued.pop_front();
    };
    showUpTo(static_cast<double>(g_model.clock));
    if (m.queued.size() >= kQueueDepth) { // blocks until the oldest is shown
        g_model.clock = static_cast<int64_t>(std::ceil(BlankTime(m, m.queued.front())));
        showUpTo(static_cast<double>(g_model.clock));
    }
    const uint32_t interval = m.renderer->SyncInterval();
    if (std::find(shown.intervals.begin(), shown.intervals.end(), interval) == shown.intervals.end())
        shown.intervals.push_back(interval);
    int64_t appear = BlankAt(m, static_cast<double>(g_model.clock)) + 1;
    if (m.shownAny)
        appear = std::max(appear, m.lastShown + static_cast<int64_t>(interval));
    const RainWindow& entry = g_model.run->rainWindows[index];
    shown.refreshesPerFrame = entry.pacing.cadence.refreshesPerFrame;
    if (m.shownAny) {
        const int64_t held = appear - m.lastShown;
        ++shown.held[held];
        if (held > static_cast<int64_t>(shown.refreshesPerFrame))
            ++shown.late;
    }
    ++shown.frames;
    if (BlankTime(m, appear) <= static_cast<double>(g_model.end))
        ++shown.shownInTime;
    shown.loopLate = entry.pacing.lateFrames;
    m.shownAny = true;
    m.lastShown = appear;
    m.queued.push_back(appear);
}

void NoteStep(size_t index, float step)
{
    const WindowPacing& pacing = g_model.run->rainWindows[index].pacing;
    if (pacing.framesInView > 2 && step != pacing.cadence.frameSeconds)
        ++g_model.shown[index].stepsOffCadence;
}

void EndWhenTimeIsUp()
{
    if (g_model.clock >= g_model.end)
        RequestQuit(*g_model.run);
}

int64_t ModelClock() { return g_model.clock; }

void ModelWait(int64_t ticks)
{
    std::uniform_int_distribution<int64_t> late(0, g_model.options.jitterTicks);
    g_model.clock += std::max<int64_t>(ticks, 0) + late(g_model.random);
    EndWhenTimeIsUp();
}

void ModelMessageWait(DWORD ms)
{
    g_model.clock += static_cast<int64_t>(ms) * 10000;
    EndWhenTimeIsUp();
}

bool ModelDrawAhead(Renderer& renderer, float step)
{
    NoteStep(MonitorOf(renderer), step);
    g_model.clock += g_model.options.drawTicks;
    return true;
}

bool ModelPresent(Renderer& renderer)
{
    Present(MonitorOf(renderer));
    EndWhenTimeIsUp();
    return true;
}

bool ModelFrame(Renderer& renderer, float step) { return ModelDrawAhead(renderer, step) && ModelPresent(renderer); }

bool ModelVBlank(Renderer& renderer, VBlankSample& vblank)
{
    if (!g_model.options.statistics)
        return false;
    const Monitor& m = g_model.monitors[MonitorOf(renderer)];
    const int64_t blank = BlankAt(m, static_cast<double>(g_model.clock));
    vblank = {static_cast<uint64_t>(blank), static_cast<int64_t>(std::llround(BlankTime(m, blank)))};
    return true;
}

RefreshRate ModelRefresh(HWND window)
{
    for (const Monitor& m : g_model.monitors)
        if (m.window == window)
            return m.spec.rate;
    return {0, 1};
}

bool ModelPower(PowerStatusFields& status)
{
    status = g_model.options.power;
    return true;
}

} // namespace

void StartDisplayModel(LoopingRun& run, const std::vector<ModelMonitor>& monitors, const ModelOptions& options)
{
    g_model = Model();
    g_model.run = &run;
    g_model.options = options;
    g_model.random.seed(options.seed);
    g_model.clock = 1000 * kPacingTicksPerSecond;
    g_model.end = g_model.clock + options.seconds * kPacingTicksPerSecond;
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    for (size_t i = 0; i < monitors.size() && i < run.rainWindows.size(); ++i) {
        Monitor m;
        m.spec = monitors[i];
        const RefreshRate rate = UsableRefreshRate(m.spec.rate);
        m.refresh = 1e7 * rate.denominator / rate.numerator * (1.0 + m.spec.driftPpm * 1e-6);
        // Blank 0 long before the start, at a random phase.
        const double drawn = phase(g_model.random);
        const double startPhase = m.spec.startPhase >= 0 ? m.spec.startPhase : drawn;
        m.firstBlank = static_cast<double>(g_model.clock) - (1e6 + startPhase) * m.refresh;
        m.renderer = run.rainWindows[i].renderer.get();
        m.window = run.rainWindows[i].window;
        g_model.monitors.push_back(m);
    }
    g_model.shown.assign(g_model.monitors.size(), ModelShown());
    g_shellSeams.readClock = ModelClock;
    g_shellSeams.waitForDeadline = ModelWait;
    g_shellSeams.waitForMessages = ModelMessageWait;
    g_shellSeams.drawFrame = ModelFrame;
    g_shellSeams.drawAhead = ModelDrawAhead;
    g_shellSeams.presentDrawn = ModelPresent;
    g_shellSeams.readVBlank = ModelVBlank;
    g_shellSeams.monitorRefreshRate = ModelRefresh;
    g_shellSeams.readPowerStatus = ModelPower;
}

int RunDisplayModel(LoopingRun& run) { return RunFrameLoop(run); }

const std::vector<ModelShown>& ModelResults() { return g_model.shown; }
