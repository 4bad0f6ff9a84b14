// preview.h - the settings dialog's live preview: a child window laid exactly over the dialog's
// black placeholder control, with its own Renderer, driven by a 16 ms timer of the dialog.
//
// At most one preview exists per process. When it cannot be made (no placeholder, no child window,
// a renderer that does not start) the dialog simply has none: g_previewRenderer stays null and the
// placeholder's area stays empty.
#pragma once

#include <windows.h>

#include <memory>

#include "core/settings.h"

class Renderer;

// The dialog's timer that steps the preview; its WM_TIMER messages go to the dialog procedure.
constexpr UINT_PTR kPreviewTimerId = 1;
constexpr UINT kPreviewTimerPeriodMs = 16;
// Every preview frame advances the rain by 1/60 s, whatever time has really passed.
constexpr float kPreviewFrameStep = 1.0f / 60.0f;

extern bool g_previewClassRegistered; // "GFConfigPreview" is registered (once per process)
extern HWND g_previewWindow;          // the child window, or null
extern std::unique_ptr<Renderer> g_previewRenderer; // the running preview's renderer, or null

// Starts the preview's renderer on its child window. The program always uses
// StartPreviewRenderer; a test may swap in a starter that fails, to see the dialog without preview.
using PreviewRendererStarter = bool (*)(Renderer& renderer, HWND window, const Settings& settings);
extern PreviewRendererStarter g_previewRendererStarter;
bool StartPreviewRenderer(Renderer& renderer, HWND window, const Settings& settings);

// Called once from the dialog's WM_INITDIALOG, after the controls are filled: `instance` holds the
// window class, `settings` is what the preview shows first.
void CreatePreview(HWND dialog, HINSTANCE instance, const Settings& settings);
// Stops the timer and frees the renderer and the child window. Harmless any number of times.
void DestroyPreview(HWND dialog);

LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
