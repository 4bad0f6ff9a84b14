// config_dialog.h - the modal settings dialog "Glimmerfall - Settings" with its live preview.
#pragma once

#include <windows.h>

#include "../core/settings.h"

// Shows the dialog owned by `owner` (may be null) editing *settings; Save writes the registry and
// then *settings. A Save the registry refuses changes neither: the user is told why and the dialog
// stays open. Returns true when the user saved.
bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings);

// The open dialog's state, one dialog per process; the preview reads it too.
extern Settings* g_dlgSettings; // the caller's record; written only by a successful Save
extern bool g_dlgSaved;         // Save has run
extern HINSTANCE g_dlgInstance; // holds the dialog resource and the preview's window class

INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
