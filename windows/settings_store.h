// settings_store.h - Settings in the registry: HKCU\Software\Orrindale\Glimmerfall, fourteen values
// named like the fields (doubles as 8-byte REG_BINARY, the rest as REG_DWORD).
#pragma once

#include "../core/settings.h"

// Never fails and logs nothing: a missing key gives the defaults, a malformed value keeps its
// field's default, and the result is clamped to the valid ranges.
Settings LoadSettings();

// Creates the key path if needed and writes all fourteen values unchanged. Failures are silent.
void SaveSettings(const Settings& settings);
