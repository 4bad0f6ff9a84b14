// settings_store.cpp - loads and saves the Settings under HKCU\Software\Orrindale\Glimmerfall.
// Which stored value counts and the ranges live in settings_rules; this file only talks to the
// registry. Neither direction reports anything: the saver must start whatever the registry holds.
#include "settings_store.h"

#include <windows.h>

#include "settings_rules.h"

namespace {

constexpr wchar_t kSettingsKeyPath[] = L"Software\\Orrindale\\Glimmerfall";

static_assert(kStoredBinaryType == REG_BINARY && kStoredDwordType == REG_DWORD,
              "settings_rules must use the registry's type numbers");

// Queries one value into a buffer of capacity bytes (8 or 4). A longer value fails the query.
StoredValue QueryStoredValue(HKEY key, const wchar_t* name, DWORD capacity)
{
    StoredValue stored;
    DWORD type = 0;
    DWORD size = capacity;
    stored.read = RegQueryValueExW(key, name, nullptr, &type, stored.bytes, &size) == ERROR_SUCCESS;
    stored.type = type;
    stored.size = size;
    return stored;
}

} // namespace

Settings LoadSettings()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Settings();

    const Settings settings = DecodeStoredSettings(
        [key](const wchar_t* name, uint32_t capacity) { return QueryStoredValue(key, name, capacity); });
    RegCloseKey(key);
    return settings;
}

void SaveSettings(const Settings& settings)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;

    // Every write is attempted; a failed one does not stop the rest.
    for (const StoredDoubleField& entry : kStoredDoubleFields)
        RegSetValueExW(key, entry.name, 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(&(settings.*entry.field)), sizeof(double));
    for (const StoredInt32Field& entry : kStoredInt32Fields)
        RegSetValueExW(key, entry.name, 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&(settings.*entry.field)), sizeof(int32_t));

    RegCloseKey(key);
}
