// preview.cpp - the live preview of the settings dialog (see preview.h).
#include "preview.h"

#include "resources/resource.h"
#include "config_dialog.h"
#include "render/rain_seed.h"
#include "render/renderer.h"

bool g_previewClassRegistered = false;
HWND g_previewWindow = nullptr;
Renderer* g_previewRenderer = nullptr;
PreviewRendererStarter g_previewRendererStarter = StartPreviewRenderer;

namespace {

constexpr wchar_t kPreviewClassName[] = L"GFConfigPreview";

void RegisterPreviewClass()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PreviewWndProc;
    wc.hInstance = g_dlgInstance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kPreviewClassName;
    RegisterClassExW(&wc);
}

} // namespace

bool StartPreviewRenderer(Renderer& renderer, HWND window, const Settings& settings)
{
    return renderer.InitForWindow(window, settings, NewRainSeed(0));
}

void CreatePreview(HWND dialog)
{
    // A failed registration shows up as a failed CreateWindowExW below; it is not retried.
    if (!g_previewClassRegistered) {
        RegisterPreviewClass();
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
                                      dialog, nullptr, g_dlgInstance, nullptr);
    if (!g_previewWindow)
        return;

    g_previewRenderer = new Renderer();
    if (g_previewRendererStarter(*g_previewRenderer, g_previewWindow, *g_dlgSettings)) {
        SetTimer(dialog, kPreviewTimerId, kPreviewTimerPeriodMs, nullptr);
        return;
    }

    // The renderer has logged why. A failed start leaves no simulation, so no Shutdown is due.
    delete g_previewRenderer;
    g_previewRenderer = nullptr;
    DestroyWindow(g_previewWindow);
    g_previewWindow = nullptr;
}

void DestroyPreview(HWND dialog)
{
    KillTimer(dialog, kPreviewTimerId);
    if (g_previewRenderer) {
        g_previewRenderer->Shutdown();
        delete g_previewRenderer;
        g_previewRenderer = nullptr;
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
