// config_dialog.h - the modal settings dialog "Glimmerfall - Settings" with its live preview: the
// preview and the four sliders on the left, four pages of settings behind tabs on the right
// (Rain, Clock, Screen saver, Advanced), Save and Cancel below. Ctrl+Tab and Ctrl+Page Down turn
// to the next page, with Shift or Page Up to the one before; every label and check box has its
// mnemonic.
#pragma once

#include <windows.h>

#include <string>

#include "core/settings.h"
#include "glyph_count_text.h"
#include "live_preview.h"
#include "saver_choice.h"
#include "settings_rules.h"

// Shows the dialog owned by `owner` (may be null; a handle of no window is logged and dropped)
// editing *settings, loaded from `sources` (LoadSettings; by default from no registry at all); Save
// writes the user's own values to the registry (SaveSettings) and then *settings, and makes this
// file the screen saver or no longer the saver when the user changed that box. A Save the registry
// refuses changes neither: the user is told why and the dialog stays open. A setting a policy sets
// (by `sources`) shows the policy's value in a disabled control, a line under the tabs then says
// that the organisation manages some settings, and Reset to Defaults leaves it. Returns true when the
// settings were saved; *shown, when given, tells whether the dialog could be shown at all (the
// reason is logged).
bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings, bool* shown = nullptr,
                     const SettingsSources& sources = SettingsSources{});

// The pages behind the tabs, in tab order.
constexpr int kDialogPageCount = 4;

// The open dialog's state. RunConfigDialog passes it with WM_INITDIALOG; the dialog keeps it in
// its DWLP_USER slot for as long as it exists.
struct ConfigDialogState {
    Settings* settings = nullptr; // the caller's record; written only by a successful Save
    SettingsSources sources;      // where the record's fields came from, for Save
    bool saved = false;           // the settings were saved
    HINSTANCE instance = nullptr; // holds the dialog resources and the preview's window class
    int32_t customColour = 0;     // the colour of the customColor row: its button shows none, the picker sets it
    HWND pages[kDialogPageCount] = {}; // the child dialogs behind the tabs
    std::wstring runningFile;     // this program's file, as the saver box means it
    SaverChoice saverChoice;      // the saver box's state as the registry had it (after a Save, as it has it)
    LivePreview livePreview;      // empty when the preview could not be made, and after Save or Cancel
};

// The dialog procedure; WM_INITDIALOG's lParam is the ConfigDialogState.
INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The control `id` of the open dialog, on whichever page it lies; null when there is none.
HWND DialogControl(HWND dialog, int id);

// The colour picker behind "Pick colour…": shows `rgb` (0x00RRGGBB) and returns true with the
// chosen colour in it, or false when the user cancels.
using ColourPicker = bool (*)(HWND owner, int32_t& rgb);
bool PickColourWithSystemDialog(HWND owner, int32_t& rgb);

// What the dialog reaches outside itself through a pointer, so that a test can stand in for it.
// The program always runs with kRealDialogSeams.
struct DialogSeams {
    ColourPicker pickColour;              // the system's colour dialog
    LivePreviewStarter startLivePreview;  // the preview's renderer on its child window
    SaverAnnouncer announceSaver;         // tells the system that screen saving is on or off
    NoFontCounter countGlyphsWithoutFont; // how many custom glyphs no font draws (glyph_count_text.h)
};
extern const DialogSeams kRealDialogSeams;
extern DialogSeams g_dialogSeams;
