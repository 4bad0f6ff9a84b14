// settings_store.cpp - loads the Settings from the user's key and the policy keys, and saves the
// user's own values under HKCU\Software\Orrindale\Glimmerfall. Which stored value counts, the
// layers and what Save writes live in settings_rules; this file only talks to the registry. Loading
// never fails (the saver must start whatever the registry holds) but logs a key that exists and
// cannot be read; saving logs and reports a failure, so that the dialog can tell the user and keep
// the choices.
#include "settings_store.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log/log.h"
#include "log/log_format.h"
#include "settings_rules.h"

namespace {

static_assert(kStoredBinaryType == REG_BINARY && kStoredDwordType == REG_DWORD && kStoredTextType == REG_SZ,
              "settings_rules must use the registry's type numbers");

// Queries one value into a buffer of capacity bytes (8 or 4). A longer value fails the query, with
// its type and size.
StoredValue QueryStoredValue(HKEY key, const wchar_t* name, DWORD capacity)
{
    StoredValue stored;
    DWORD type = 0;
    DWORD size = capacity;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, stored.bytes, &size);
    stored.read = status == ERROR_SUCCESS;
    stored.failed = status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND;
    stored.error = status == ERROR_MORE_DATA || stored.read ? 0 : status;
    stored.type = type;
    stored.size = size;
    return stored;
}

// Reads one text value whole, through the bounded reading of settings_rules.
StoredText QueryStoredText(HKEY key, const wchar_t* name, const std::string& keyName)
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
    StoredText stored = ReadStoredText(name, keyName, query, logLine);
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

// A layer over an open key, read by its value names.
StoredLayer LayerOver(HKEY key, SettingsLayer layer, const std::string& keyName)
{
    StoredLayer stored;
    stored.layer = layer;
    stored.keyName = keyName;
    stored.query = [key](const wchar_t* name, uint32_t capacity) { return QueryStoredValue(key, name, capacity); };
    stored.textQuery = [key, keyName](const wchar_t* name) { return QueryStoredText(key, name, keyName); };
    return stored;
}

// The user's key for reading, or null: missing (nothing stored yet, silently), or there and
// unreadable (logged), which `unreadable` then says.
HKEY OpenUserKey(bool& unreadable)
{
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key);
    unreadable = false;
    if (opened == ERROR_SUCCESS)
        return key;
    // No key is the first run's ordinary state; any other answer hides the user's choices.
    const bool brokenLink = opened == ERROR_FILE_NOT_FOUND && SettingsKeyIsABrokenLink();
    if (opened != ERROR_FILE_NOT_FOUND || brokenLink) {
        unreadable = true;
        Log(LOG_SETTINGS_KEY_UNREADABLE, Utf8FromWide(kSettingsKeyPath).c_str(), static_cast<long>(opened),
            brokenLink ? LOG_SETTINGS_KEY_BROKEN_LINK : "");
    }
    return nullptr;
}

// Whether an open key is a link: its target is the value SymbolicLinkValue.
bool IsLink(HKEY key)
{
    DWORD type = 0;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// The policy key under `root` for reading, or null: missing (no policy, silently), or unreadable, a
// link or under one (each logged). Every part of its path is opened as itself rather than through
// it (REG_OPTION_OPEN_LINK), so a link on the way is seen and never followed.
HKEY OpenPolicyKey(HKEY root, const char* rootName, const std::string& keyName)
{
    const std::wstring path = kPolicyKeyPath;
    std::wstring walked;
    HKEY current = root;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring part = path.substr(start, end - start);
        walked += (walked.empty() ? L"" : L"\\") + part;
        start = end + 1;

        HKEY next = nullptr;
        const LSTATUS opened = RegOpenKeyExW(current, part.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &next);
        if (current != root)
            RegCloseKey(current);
        if (opened == ERROR_FILE_NOT_FOUND)
            return nullptr;
        if (opened != ERROR_SUCCESS) {
            Log(LOG_POLICY_KEY_UNREADABLE, keyName.c_str(), static_cast<long>(opened));
            return nullptr;
        }
        if (IsLink(next)) {
            RegCloseKey(next);
            Log(LOG_POLICY_KEY_THROUGH_LINK, keyName.c_str(),
                (std::string(rootName) + "\\" + Utf8FromWide(walked)).c_str());
            return nullptr;
        }
        current = next;
    }
    return current;
}

} // namespace

Settings LoadSettings(SettingsSources* sources)
{
    std::vector<StoredLayer> layers;
    std::vector<HKEY> openKeys;

    bool userKeyUnreadable = false;
    const std::string userKeyName = "HKCU\\" + Utf8FromWide(kSettingsKeyPath);
    if (HKEY user = OpenUserKey(userKeyUnreadable)) {
        openKeys.push_back(user);
        layers.push_back(LayerOver(user, SettingsLayer::User, userKeyName));
    } else if (userKeyUnreadable) {
        StoredLayer unreadable;
        unreadable.keyName = userKeyName;
        unreadable.readable = false;
        layers.push_back(unreadable);
    }

    const struct {
        HKEY root;
        const char* rootName;
        SettingsLayer layer;
    } policies[] = {
        {HKEY_CURRENT_USER, "HKCU", SettingsLayer::UserPolicy},
        {HKEY_LOCAL_MACHINE, "HKLM", SettingsLayer::MachinePolicy},
    };
    for (const auto& policy : policies) {
        const std::string keyName = std::string(policy.rootName) + "\\" + Utf8FromWide(kPolicyKeyPath);
        if (HKEY key = OpenPolicyKey(policy.root, policy.rootName, keyName)) {
            openKeys.push_back(key);
            layers.push_back(LayerOver(key, policy.layer, keyName));
        }
    }

    const DecodedSettings decoded = DecodeSettingsLayers(layers, [](const std::string& line) { LogLine(line); });
    for (HKEY key : openKeys)
        RegCloseKey(key);
    for (const std::string& line : PolicyLogLines(decoded.sources))
        LogLine(line);
    if (sources)
        *sources = decoded.sources;
    return decoded.settings;
}

bool SaveSettings(const Settings& edited, const Settings& loaded, const SettingsSources& sources)
{
    const std::array<bool, kSettingsRecordFieldCount> save = FieldsToSave(edited, loaded, sources);
    if (std::none_of(save.begin(), save.end(), [](bool row) { return row; })) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }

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
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        if (!save[row])
            continue;
        const SettingsField& field = kSettingsFields[row];
        if (field.kind == FieldKind::Text) {
            // Up to its zero, never the whole array.
            const std::vector<uint16_t> text =
                StoredTextOf(edited.*field.text, static_cast<std::size_t>(field.maxUnits));
            write(field.name, REG_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(uint16_t)));
            continue;
        }
        write(field.name, StoredTypeOf(field), StoredBytesOf(field, edited), StoredSizeOf(field));
    }

    RegCloseKey(key);
    SetLastError(static_cast<DWORD>(firstFailure));
    return firstFailure == ERROR_SUCCESS;
}
