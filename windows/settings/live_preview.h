// live_preview.h - the settings dialog's live preview: a child window laid exactly over the dialog's
// black placeholder control, with its own Renderer, driven by a timer of the dialog at the frame
// rate the dialog shows. (The shell's "/p" preview inside the display settings is another thing.)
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

// The timer's period and how far every preview frame advances the rain, whatever time has really
// passed: a fixed step keeps the rain's speed the same however late the timer comes.
struct LivePreviewPace {
    UINT timerPeriodMs;
    float frameStep;
};
constexpr LivePreviewPace kLivePreviewPace60 = {16, 1.0f / 60.0f};
constexpr LivePreviewPace kLivePreviewPace30 = {33, 1.0f / 30.0f};

// The pace for Settings::frameRate: 30 frames a second when that is chosen, else 60. A timer
// cannot follow the display's refresh, so "the display's refresh rate" previews as 60.
constexpr LivePreviewPace LivePreviewPaceFor(int32_t frameRate)
{
    return frameRate == GF_FRAME_RATE_30 ? kLivePreviewPace30 : kLivePreviewPace60;
}

// The running preview: both null when there is none.
struct LivePreview {
    HWND window = nullptr;              // the child window of the dialog
    std::unique_ptr<Renderer> renderer; // started on `window`
    LivePreviewPace pace = kLivePreviewPace60; // the timer's, while there is a renderer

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

// How far the preview's rain is moved on after a change that starts it again from the top: the rain
// falls in over about five seconds. (The saver itself keeps its fall-in.)
constexpr float kLivePreviewFallInSeconds = 6.0f;

// The dialog's controls changed: the preview shows `settings` from its next frame on, at the pace
// of its frame rate (the dialog's timer is set again when the pace changes). A change that starts
// the rain again (glyph size, a new stream count) finds it already fallen in.
void ShowInLivePreview(LivePreview& preview, HWND dialog, const Settings& settings);
// One tick of the dialog's timer. Nothing is drawn while the dialog is minimised or the preview is
// occluded; the rain waits and goes on from there.
void StepLivePreview(LivePreview& preview, HWND dialog);
// The displays changed, or the dialog was moved: the preview's next frame decides its output (HDR or
// 8-bit) again for the monitors it now covers. Nothing without a renderer.
void FollowDisplaysInLivePreview(LivePreview& preview);
