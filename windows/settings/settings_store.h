// settings_store.h - Settings in the registry: HKCU\Software\Orrindale\Glimmerfall, one value
// per row of kSettingsFields, named like its field (doubles as 8-byte REG_BINARY, texts as REG_SZ up
// to their zero, the rest as REG_DWORD).
#pragma once

#include "core/settings.h"

// LoadSettings never fails: a missing key gives the defaults silently, a key that exists but cannot be
// read (access denied, say) gives them with a log line naming the error, a malformed value keeps its
// field's default, and the result is clamped to the valid ranges. A text of another type, one that
// cannot be read, or one longer than its field (which keeps its start) gets a log line.
Settings LoadSettings();

// Creates the key path if needed and writes every value unchanged. Every write is attempted;
// returns false when the key cannot be created or opened for writing or any value cannot be
// written, after logging the registry call that failed. GetLastError() then holds its error code.
bool SaveSettings(const Settings& settings);
