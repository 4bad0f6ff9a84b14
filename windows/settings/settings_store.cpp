// settings_store.cpp - loads and saves the Settings under HKCU\Software\Orrindale\Glimmerfall.
// Which stored value counts and the ranges live in settings_rules; this file only talks to the
// registry. Loading never fails (the saver must start whatever the registry holds) but logs a key
// that exists and cannot be read; saving logs and reports a failure, so that the dialog can tell the
// user and keep the choices.
#include "settings_store.h"

#include <windows.h>

#include <string>
#include <vector>

#include "log/log.h"
#include "log/log_format.h"
#include "settings_rules.h"

namespace {

constexpr wchar_t kSettingsKeyPath[] = L"Software\\Orrindale\\Glimmerfall";

static_assert(kStoredBinaryType == REG_BINARY && kStoredDwordType == REG_DWORD && kStoredTextType == REG_SZ,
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

// Reads one text value whole, through the bounded reading of settings_rules.
StoredText QueryStoredText(HKEY key, const wchar_t* name)
{
    const RawValueQuery query = [key, name](unsigned char* buffer, uint32_t capacity) {
        RawAnswer answer;
        DWORD type = 0;
        DWORD size = capacity;
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, buffer, &size);
        answer.type = type;
        answer.size = size;
        answer.error = status;
        if (status == ERROR_SUCCESS)
            answer.status = RawAnswer::Status::Read;
        else if (status == ERROR_MORE_DATA)
            answer.status = RawAnswer::Status::MoreData;
        else if (status == ERROR_FILE_NOT_FOUND)
            answer.status = RawAnswer::Status::Missing;
        else
            answer.status = RawAnswer::Status::Failed;
        return answer;
    };
    std::string logLine;
    StoredText stored = ReadStoredText(name, query, logLine);
    if (!logLine.empty())
        LogLine(logLine);
    return stored;
}

// The settings key present only as a link to a key that is not there: it reads as missing.
bool SettingsKeyIsABrokenLink()
{
    HKEY link = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &link) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(link);
    return true;
}

} // namespace

Settings LoadSettings()
{
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS) {
        // No key is the first run's ordinary state; any other answer hides the user's choices.
        const bool brokenLink = opened == ERROR_FILE_NOT_FOUND && SettingsKeyIsABrokenLink();
        if (opened != ERROR_FILE_NOT_FOUND || brokenLink)
            Log(LOG_SETTINGS_KEY_UNREADABLE,
                Utf8FromWide(kSettingsKeyPath).c_str(), static_cast<long>(opened),
                brokenLink ? LOG_SETTINGS_KEY_BROKEN_LINK : "");
        return Settings();
    }

    const Settings settings = DecodeStoredSettings(
        [key](const wchar_t* name, uint32_t capacity) { return QueryStoredValue(key, name, capacity); },
        [key](const wchar_t* name) { return QueryStoredText(key, name); },
        [](const std::string& line) { LogLine(line); });
    RegCloseKey(key);
    return settings;
}

bool SaveSettings(const Settings& settings)
{
    HKEY key = nullptr;
    const LSTATUS opened = RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) {
        Log(LOG_SETTINGS_KEY_NOT_SAVED, static_cast<long>(opened));
        SetLastError(static_cast<DWORD>(opened));
        return false;
    }

    // Every write is attempted; a failed one does not stop the rest. The first failure is reported.
    LSTATUS firstFailure = ERROR_SUCCESS;
    auto write = [key, &firstFailure](const wchar_t* name, DWORD type, const void* data, DWORD size) {
        const LSTATUS written = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        if (written == ERROR_SUCCESS)
            return;
        Log(LOG_SETTINGS_VALUE_NOT_SAVED, name, static_cast<long>(written));
        if (firstFailure == ERROR_SUCCESS)
            firstFailure = written;
    };
    for (const SettingsField& field : kSettingsFields) {
        if (field.kind == FieldKind::Text) {
            // Up to its zero, never the whole array.
            const std::vector<uint16_t> text = StoredTextOf(settings.*field.text, static_cast<std::size_t>(field.maxUnits));
            write(field.name, REG_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(uint16_t)));
            continue;
        }
        write(field.name, StoredTypeOf(field), StoredBytesOf(field, settings), StoredSizeOf(field));
    }

    RegCloseKey(key);
    SetLastError(static_cast<DWORD>(firstFailure));
    return firstFailure == ERROR_SUCCESS;
}
