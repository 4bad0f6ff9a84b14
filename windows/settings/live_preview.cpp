// live_preview.cpp - the live preview of the settings dialog (see live_preview.h).
#include "live_preview.h"

#include "common/rain_seed.h"
#include "resources/resource.h"
#include "render/renderer.h"

namespace {

constexpr wchar_t kLivePreviewClassName[] = L"GFConfigPreview";

LRESULT CALLBACK LivePreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The renderer paints every pixel; erasing first would only flicker.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM RegisterLivePreviewClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = LivePreviewWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kLivePreviewClassName;
    return RegisterClassExW(&wc);
}

// Sets (or sets again: the same id replaces the timer) the dialog's timer at the pace of `settings`.
void PaceLivePreview(LivePreview& preview, HWND dialog, const Settings& settings)
{
    preview.pace = LivePreviewPaceFor(settings.frameRate);
    SetTimer(dialog, kLivePreviewTimerId, preview.pace.timerPeriodMs, nullptr);
}

} // namespace

LivePreview::LivePreview() = default;
LivePreview::~LivePreview() = default;

bool StartLivePreviewRenderer(Renderer& renderer, HWND window, const Settings& settings)
{
    return renderer.InitForWindow(window, settings, NewRainSeed(0));
}

void CreateLivePreview(LivePreview& preview, HWND dialog, HINSTANCE instance, const Settings& settings,
                       LivePreviewStarter start)
{
    // Registered once per process. A failed registration shows up as a failed CreateWindowExW
    // below; it is not retried.
    static const ATOM registered = RegisterLivePreviewClass(instance);
    (void)registered;

    HWND placeholder = GetDlgItem(dialog, IDC_PREVIEW);
    if (!placeholder)
        return;
    RECT area;
    GetWindowRect(placeholder, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(placeholder, SW_HIDE);

    preview.window = CreateWindowExW(0, kLivePreviewClassName, L"", WS_CHILD | WS_VISIBLE, area.left,
                                     area.top, area.right - area.left, area.bottom - area.top,
                                     dialog, nullptr, instance, nullptr);
    if (!preview.window)
        return;

    preview.renderer = std::make_unique<Renderer>();
    if (start(*preview.renderer, preview.window, settings)) {
        PaceLivePreview(preview, dialog, settings);
        return;
    }

    // The renderer has logged why. A failed start leaves no simulation, so no Shutdown is due.
    preview.renderer.reset();
    DestroyWindow(preview.window);
    preview.window = nullptr;
}

void DestroyLivePreview(LivePreview& preview, HWND dialog)
{
    KillTimer(dialog, kLivePreviewTimerId);
    if (preview.renderer) {
        preview.renderer->Shutdown();
        preview.renderer.reset();
    }
    if (preview.window) {
        DestroyWindow(preview.window);
        preview.window = nullptr;
    }
}

void ShowInLivePreview(LivePreview& preview, HWND dialog, const Settings& settings)
{
    if (!preview.renderer)
        return;
    Renderer& renderer = *preview.renderer;
    const double glyphSizeBefore = renderer.CurrentSettings().glyphSize;
    const int32_t boundBefore = renderer.RainRecordBound();
    renderer.ApplySettings(settings);
    // A new glyph size or stream count (which changes the record bound) starts every stream again
    // above the picture, and the preview would stay dark for the seconds the rain takes to fall in:
    // it is moved on by the core's steps alone, nothing drawn, so that it is falling at once.
    if (settings.glyphSize != glyphSizeBefore || renderer.RainRecordBound() != boundBefore) {
        const int steps = static_cast<int>(kLivePreviewFallInSeconds / preview.pace.frameStep);
        for (int i = 0; i < steps; ++i)
            renderer.AdvanceRain(preview.pace.frameStep);
    }
    // Only a new pace sets the timer again: doing it on every slider step would restart its count
    // each time, and a drag would hold the preview still.
    if (LivePreviewPaceFor(settings.frameRate).timerPeriodMs != preview.pace.timerPeriodMs)
        PaceLivePreview(preview, dialog, settings);
}

void StepLivePreview(LivePreview& preview, HWND dialog)
{
    // A lost device just stops the preview.
    if (preview.renderer && !IsIconic(dialog) && !preview.renderer->IsOccluded())
        preview.renderer->Frame(preview.pace.frameStep);
}

void FollowDisplaysInLivePreview(LivePreview& preview)
{
    if (preview.renderer)
        preview.renderer->FollowDisplays();
}
