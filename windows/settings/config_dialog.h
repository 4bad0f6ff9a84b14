// config_dialog.h - the modal settings dialog "Glimmerfall - Settings" with its live preview.
#pragma once

#include <windows.h>

#include "core/settings.h"
#include "live_preview.h"
#include "settings_rules.h"

// Shows the dialog owned by `owner` (may be null; a handle of no window is logged and dropped)
// editing *settings, loaded from `sources` (LoadSettings; by default from no registry at all); Save
// writes the user's own values to the registry (SaveSettings) and then *settings. A Save the
// registry refuses changes neither: the user is told why and the dialog stays open. Returns true
// when the user saved; *shown, when given, tells whether the dialog could be shown at all (the
// reason is logged).
bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings, bool* shown = nullptr,
                     const SettingsSources& sources = SettingsSources{});

// The open dialog's state. RunConfigDialog passes it with WM_INITDIALOG; the dialog keeps it in
// its DWLP_USER slot for as long as it exists.
struct ConfigDialogState {
    Settings* settings = nullptr; // the caller's record; written only by a successful Save
    SettingsSources sources;      // where the record's fields came from, for Save
    bool saved = false;           // Save has run
    HINSTANCE instance = nullptr; // holds the dialog resource and the preview's window class
    int32_t customColour = 0;     // the colour of the customColor row: its button shows none, the picker sets it
    LivePreview livePreview;      // empty when the preview could not be made, and after Save or Cancel
};

// The dialog procedure; WM_INITDIALOG's lParam is the ConfigDialogState.
INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The colour picker behind "Custom…": shows `rgb` (0x00RRGGBB) and returns true with the chosen
// colour in it, or false when the user cancels.
using ColourPicker = bool (*)(HWND owner, int32_t& rgb);
bool PickColourWithSystemDialog(HWND owner, int32_t& rgb);

// What the dialog reaches outside itself through a pointer, so that a test can stand in for it.
// The program always runs with kRealDialogSeams.
struct DialogSeams {
    ColourPicker pickColour;              // the system's colour dialog
    LivePreviewStarter startLivePreview;  // the preview's renderer on its child window
};
extern const DialogSeams kRealDialogSeams;
extern DialogSeams g_dialogSeams;
