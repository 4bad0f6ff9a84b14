// live_preview.h - the settings dialog's live preview: a child window laid exactly over the dialog's
// black placeholder control, with its own Renderer, driven by a 16 ms timer of the dialog. (The
// shell's "/p" preview inside the display settings is another thing.)
//
// The dialog owns one LivePreview for as long as it is open. When the preview cannot be made (no
// placeholder, no child window, a renderer that does not start) the dialog simply has none: the
// LivePreview stays empty and the placeholder's area stays empty too.
#pragma once

#include <windows.h>

#include <memory>

#include "core/settings.h"

class Renderer;

// The dialog's timer that steps the preview; its WM_TIMER messages go to the dialog procedure.
constexpr UINT_PTR kLivePreviewTimerId = 1;
constexpr UINT kLivePreviewTimerPeriodMs = 16;
// Every preview frame advances the rain by 1/60 s, whatever time has really passed.
constexpr float kLivePreviewFrameStep = 1.0f / 60.0f;

// The running preview: both null when there is none.
struct LivePreview {
    HWND window = nullptr;              // the child window of the dialog
    std::unique_ptr<Renderer> renderer; // started on `window`

    LivePreview();
    ~LivePreview(); // where Renderer is complete
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;
};

// Starts the preview's renderer on its child window. The program always uses
// StartLivePreviewRenderer; a test may pass a starter that fails, to see the dialog without preview.
using LivePreviewStarter = bool (*)(Renderer& renderer, HWND window, const Settings& settings);
bool StartLivePreviewRenderer(Renderer& renderer, HWND window, const Settings& settings);

// Called once from the dialog's WM_INITDIALOG, after the controls are filled: `instance` holds the
// window class, `settings` is what the preview shows first.
void CreateLivePreview(LivePreview& preview, HWND dialog, HINSTANCE instance, const Settings& settings,
                       LivePreviewStarter start);
// Stops the timer and frees the renderer and the child window. Harmless any number of times.
void DestroyLivePreview(LivePreview& preview, HWND dialog);

// The dialog's controls changed: the preview shows `settings` from its next frame on.
void ShowInLivePreview(LivePreview& preview, const Settings& settings);
// One tick of the dialog's timer. Nothing is drawn while the dialog is minimised or the preview is
// occluded; the rain waits and goes on from there.
void StepLivePreview(LivePreview& preview, HWND dialog);
