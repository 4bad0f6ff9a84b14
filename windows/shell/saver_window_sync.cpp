// saver_window_sync.cpp - the saver's windows follow a plan, keeping every window and renderer that
// can stay (their rain goes on) and making or destroying only what the change asks for.
#include "saver_window_sync.h"

#include "saver_windows.h"

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameTopLeft(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top; }

bool SameSize(const RECT& a, const RECT& b)
{
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

struct ExistingWindow {
    HWND window;
    RECT rect;
    bool withRenderer;
    bool claimed;
};

std::vector<ExistingWindow> ExistingWindows()
{
    std::vector<ExistingWindow> existing;
    for (HWND window : g_windows) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        existing.push_back({window, rect, true, false});
    }
    for (HWND window : g_blankWindows) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        existing.push_back({window, rect, false, false});
    }
    return existing;
}

} // namespace

bool SyncSaverWindows(HINSTANCE instance, const Settings& settings, const std::vector<SaverWindowPlan>& plans)
{
    std::vector<ExistingWindow> existing = ExistingWindows();
    std::vector<const ExistingWindow*> kept(plans.size(), nullptr);

    // Closest match first, so an unchanged monitor never loses its window to a changed one.
    using Match = bool (*)(const RECT&, const RECT&);
    for (Match same : {Match{SameRect}, Match{SameTopLeft}, Match{SameSize}}) {
        for (size_t p = 0; p < plans.size(); ++p) {
            for (ExistingWindow& e : existing) {
                if (kept[p] || e.claimed || e.withRenderer != plans[p].withRenderer || !same(e.rect, plans[p].rect))
                    continue;
                e.claimed = true;
                kept[p] = &e;
            }
        }
    }

    for (const ExistingWindow& e : existing) {
        if (!e.claimed)
            DestroySaverWindow(e.window);
    }

    std::vector<HWND> newBlank;
    for (size_t p = 0; p < plans.size(); ++p) {
        const RECT& r = plans[p].rect;
        if (kept[p]) {
            if (!SameRect(kept[p]->rect, r))
                SetWindowPos(kept[p]->window, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOACTIVATE);
            continue;
        }
        // Not visible yet: a window is shown only once its renderer is ready.
        HWND window = CreateSaverWindow(instance, r);
        if (!window)
            continue;
        if (!plans[p].withRenderer) {
            g_blankWindows.push_back(window);
            newBlank.push_back(window);
        } else if (AttachRenderer(window, settings)) {
            ShowWindow(window, SW_SHOW);
        } else {
            DestroyWindow(window);
        }
    }

    if (g_renderers.empty())
        return false;
    for (HWND window : newBlank)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return true;
}
