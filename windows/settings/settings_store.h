// settings_store.h - Settings in the registry: the user's own values under
// HKCU\Software\Orrindale\Glimmerfall, one value per row of kSettingsFields, named like its field
// (doubles as 8-byte REG_BINARY, texts as REG_SZ up to their zero, the rest as REG_DWORD), and the
// organisation's policies over them under Software\Policies\Orrindale\Glimmerfall of HKLM (the
// machine's) and HKCU (the user's), read with them and never written.
#pragma once

#include "core/settings.h"
#include "settings_rules.h"

// LoadSettings never fails: a missing key gives the defaults silently, a key that exists but cannot be
// read (access denied, say) gives them with a log line naming the error, a malformed value keeps its
// field's default, and the result is clamped to the valid ranges. A text of another type, one that
// cannot be read, or one longer than its field (which keeps its start) gets a log line, and so does
// a number of another type or size.
//
// Policies: a value in the machine's policy key wins over the user's policy key, which wins over
// the user's own value; each is taken by the same rules (a double there also as a REG_DWORD
// percentage), and one that is not is logged and the layer below stands. A policy key that is a
// link, or lies under one, or cannot be read is logged and ignored. The log then says once which
// settings a policy sets. Called once per run: nothing is read again while the program runs.
//
// `sources`, when given, receives where each field came from: Save needs it.
Settings LoadSettings(SettingsSources* sources = nullptr);

// Creates the key path if needed and writes the user's own values: every row FieldsToSave picks
// from the record the user saves (`edited`), the record as loaded and its `sources` (a row a policy
// sets, or whose stored value did not load and that the user left as loaded, keeps what is
// stored), each value unchanged. Nothing to write touches nothing. Every write is attempted;
// returns false when the key cannot be created or opened for writing or any value cannot be
// written, after logging the registry call that failed. GetLastError() then holds its error code.
bool SaveSettings(const Settings& edited, const Settings& loaded, const SettingsSources& sources);
