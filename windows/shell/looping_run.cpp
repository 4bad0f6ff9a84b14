// looping_run.cpp - the run's windows and renderers (see looping_run.h).
#include "looping_run.h"

#include <algorithm>

#include "common/rain_seed.h"
#include "render/renderer.h"
#include "shell_seams.h"

LoopingRun::LoopingRun(RunMode runMode, HINSTANCE runInstance, const Settings& runSettings)
    : mode(runMode), instance(runInstance), settings(runSettings)
{
}

LoopingRun::~LoopingRun() { DestroyAll(*this); }

void RequestQuit(LoopingRun& run)
{
    if (run.quitPosted)
        return;
    run.quitPosted = true;
    PostQuitMessage(0);
}

bool AttachRenderer(LoopingRun& run, HWND window)
{
    auto renderer = std::make_unique<Renderer>();
    const uint64_t seed = NewRainSeed(static_cast<uint32_t>(run.rainWindows.size()));
    if (!g_shellSeams.initRenderer(*renderer, window, run.settings, seed))
        return false;
    run.rainWindows.push_back({window, std::move(renderer), nullptr, WindowPacing(), false, false});
    run.pacingChanged = true;
    return true;
}

void DestroyAll(LoopingRun& run)
{
    StopWatchingConsoleDisplay(run.display);
    StopWatchingPowerSource(run.power);
    StopWatchingSession(run.session);
    // Renderers first: each swap chain is released while its window still exists.
    for (RainWindow& entry : run.rainWindows) {
        if (entry.renderer)
            entry.renderer->Shutdown();
        entry.renderer.reset();
    }
    // A window may already be gone (a preview whose host was closed takes its child with it).
    // The windows stay in the lists until they are gone, so each WM_DESTROY is one of the run's;
    // RequestQuit posts nothing after the first.
    for (const RainWindow& entry : run.rainWindows) {
        if (IsWindow(entry.window))
            DestroyWindow(entry.window);
    }
    run.rainWindows.clear();
    for (HWND window : run.blankWindows) {
        if (IsWindow(window))
            DestroyWindow(window);
    }
    run.blankWindows.clear();
}

Renderer* RendererOf(const LoopingRun& run, HWND window)
{
    for (const RainWindow& entry : run.rainWindows)
        if (entry.window == window)
            return entry.renderer.get();
    return nullptr;
}

bool IsWindowOfRun(const LoopingRun& run, HWND window)
{
    return std::any_of(run.rainWindows.begin(), run.rainWindows.end(),
                       [window](const RainWindow& entry) { return entry.window == window; }) ||
           std::find(run.blankWindows.begin(), run.blankWindows.end(), window) != run.blankWindows.end();
}
