// preview.cpp - the live preview of the settings dialog (see preview.h).
#include "preview.h"

#include "resources/resource.h"
#include "render/rain_seed.h"
#include "render/renderer.h"

bool g_previewClassRegistered = false;
HWND g_previewWindow = nullptr;
std::unique_ptr<Renderer> g_previewRenderer;
PreviewRendererStarter g_previewRendererStarter = StartPreviewRenderer;

namespace {

constexpr wchar_t kPreviewClassName[] = L"GFConfigPreview";

void RegisterPreviewClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PreviewWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kPreviewClassName;
    RegisterClassExW(&wc);
}

} // namespace

bool StartPreviewRenderer(Renderer& renderer, HWND window, const Settings& settings)
{
    return renderer.InitForWindow(window, settings, NewRainSeed(0));
}

void CreatePreview(HWND dialog, HINSTANCE instance, const Settings& settings)
{
    // A failed registration shows up as a failed CreateWindowExW below; it is not retried.
    if (!g_previewClassRegistered) {
        RegisterPreviewClass(instance);
        g_previewClassRegistered = true;
    }

    HWND placeholder = GetDlgItem(dialog, IDC_PREVIEW);
    if (!placeholder)
        return;
    RECT area;
    GetWindowRect(placeholder, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(placeholder, SW_HIDE);

    g_previewWindow = CreateWindowExW(0, kPreviewClassName, L"", WS_CHILD | WS_VISIBLE, area.left,
                                      area.top, area.right - area.left, area.bottom - area.top,
                                      dialog, nullptr, instance, nullptr);
    if (!g_previewWindow)
        return;

    g_previewRenderer = std::make_unique<Renderer>();
    if (g_previewRendererStarter(*g_previewRenderer, g_previewWindow, settings)) {
        SetTimer(dialog, kPreviewTimerId, kPreviewTimerPeriodMs, nullptr);
        return;
    }

    // The renderer has logged why. A failed start leaves no simulation, so no Shutdown is due.
    g_previewRenderer.reset();
    DestroyWindow(g_previewWindow);
    g_previewWindow = nullptr;
}

void DestroyPreview(HWND dialog)
{
    KillTimer(dialog, kPreviewTimerId);
    if (g_previewRenderer) {
        g_previewRenderer->Shutdown();
        g_previewRenderer.reset();
    }
    if (g_previewWindow) {
        DestroyWindow(g_previewWindow);
        g_previewWindow = nullptr;
    }
}

LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The renderer paints every pixel; erasing first would only flicker.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}
