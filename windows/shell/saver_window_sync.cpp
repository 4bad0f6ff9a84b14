// saver_window_sync.cpp - the saver's windows follow a plan, keeping every window and renderer that
// can stay (their rain goes on) and making or destroying only what the change asks for.
#include "saver_window_sync.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "looping_run.h"
#include "render/renderer.h"
#include "shell_window.h"

namespace {

bool SameRect(const PlanRect& a, const PlanRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameTopLeft(const PlanRect& a, const PlanRect& b) { return a.left == b.left && a.top == b.top; }

bool SameSize(const PlanRect& a, const PlanRect& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height();
}

// The renderer of a planned window learns where its clock may stand (kept windows too: the main
// monitor may have moved within the span).
void GiveClockArea(const LoopingRun& run, HWND window, const PlanRect& area)
{
    if (Renderer* renderer = RendererOf(run, window))
        renderer->SetClockArea({area.left, area.top, area.right, area.bottom});
}

struct ExistingWindow {
    HWND window;
    PlanRect rect;
    bool withRenderer;
    bool claimed;
};

PlanRect WindowRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

std::vector<ExistingWindow> ExistingWindows(const LoopingRun& run)
{
    std::vector<ExistingWindow> existing;
    for (const RainWindow& entry : run.rainWindows)
        existing.push_back({entry.window, WindowRect(entry.window), true, false});
    for (HWND window : run.blankWindows)
        existing.push_back({window, WindowRect(window), false, false});
    return existing;
}

// For each planned window, the existing window of its kind that it keeps, or null. Closest match
// first, so an unchanged monitor never loses its window to a changed one.
std::vector<const ExistingWindow*> ClaimExistingWindows(const std::vector<PlannedWindow>& plan,
                                                        std::vector<ExistingWindow>& existing)
{
    std::vector<const ExistingWindow*> kept(plan.size(), nullptr);
    using Match = bool (*)(const PlanRect&, const PlanRect&);
    for (Match same : {Match{SameRect}, Match{SameTopLeft}, Match{SameSize}}) {
        for (size_t p = 0; p < plan.size(); ++p) {
            for (ExistingWindow& e : existing) {
                if (kept[p] || e.claimed || e.withRenderer != plan[p].withRenderer || !same(e.rect, plan[p].rect))
                    continue;
                e.claimed = true;
                kept[p] = &e;
            }
        }
    }
    return kept;
}

// A borderless topmost window at `rect`, not yet visible; null when it cannot be made.
HWND CreateSaverWindow(LoopingRun& run, const PlanRect& rect)
{
    return CreateShellWindow(run, WS_EX_TOPMOST, L"Glimmerfall", WS_POPUP, rect.left, rect.top, rect.Width(),
                             rect.Height(), nullptr);
}

// Takes `window` out of the run (so its WM_DESTROY does not end the run), shuts down and destroys
// its renderer if it has one, and destroys the window.
void DestroySaverWindow(LoopingRun& run, HWND window)
{
    auto& rain = run.rainWindows;
    const auto at = std::find_if(rain.begin(), rain.end(), [window](const RainWindow& e) { return e.window == window; });
    if (at != rain.end()) {
        std::unique_ptr<Renderer> renderer = std::move(at->renderer);
        rain.erase(at);
        renderer->Shutdown();
    }
    run.blankWindows.erase(std::remove(run.blankWindows.begin(), run.blankWindows.end(), window),
                           run.blankWindows.end());
    DestroyWindow(window);
}

} // namespace

bool SyncSaverWindows(LoopingRun& run, const std::vector<PlannedWindow>& plan)
{
    std::vector<ExistingWindow> existing = ExistingWindows(run);
    const std::vector<const ExistingWindow*> kept = ClaimExistingWindows(plan, existing);

    for (const ExistingWindow& e : existing) {
        if (!e.claimed)
            DestroySaverWindow(run, e.window);
    }

    std::vector<HWND> newBlank;
    for (size_t p = 0; p < plan.size(); ++p) {
        const PlanRect& r = plan[p].rect;
        if (kept[p]) {
            if (!SameRect(kept[p]->rect, r))
                SetWindowPos(kept[p]->window, HWND_TOPMOST, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE);
            GiveClockArea(run, kept[p]->window, plan[p].clockArea);
            continue;
        }
        // Not visible yet: a window is shown only once its renderer is ready.
        HWND window = CreateSaverWindow(run, r);
        if (!window)
            continue;
        if (!plan[p].withRenderer) {
            run.blankWindows.push_back(window);
            newBlank.push_back(window);
        } else if (AttachRenderer(run, window)) {
            GiveClockArea(run, window, plan[p].clockArea);
            ShowWindow(window, SW_SHOW);
        } else {
            DestroyWindow(window);
        }
    }

    if (run.rainWindows.empty())
        return false;
    for (HWND window : newBlank)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return true;
}
