// config_dialog.h - the modal settings dialog "Glimmerfall - Settings" with its live preview.
#pragma once

#include <windows.h>

#include "../core/settings.h"

// Shows the dialog owned by `owner` (may be null) editing *settings; Save writes the registry and
// *settings. Returns true when the user saved.
bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings);
