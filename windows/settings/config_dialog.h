// config_dialog.h - the modal settings dialog "Glimmerfall - Settings" with its live preview.
#pragma once

#include <windows.h>

#include "core/settings.h"

// Shows the dialog owned by `owner` (may be null) editing *settings; Save writes the registry and
// *settings. Returns true when the user saved.
bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings);

// The open dialog's state. RunConfigDialog passes it with WM_INITDIALOG; the dialog keeps it in
// its DWLP_USER slot for as long as it exists.
struct ConfigDialogState {
    Settings* settings = nullptr; // the caller's record; written only by Save
    bool saved = false;           // Save has run
    HINSTANCE instance = nullptr; // holds the dialog resource and the preview's window class
};

// The dialog procedure; WM_INITDIALOG's lParam is the ConfigDialogState.
INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
