// saver_choice.cpp - the user's screen saver in the registry (see saver_choice.h).
#include "saver_choice.h"

#include <windows.h>

#include <vector>

#include "log/log.h"
#include "log/log_format.h"

namespace {

constexpr wchar_t kDesktopKeyPath[] = L"Control Panel\\Desktop";
constexpr wchar_t kPolicyKeyPath[] = L"Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";
constexpr wchar_t kSaverValue[] = L"SCRNSAVE.EXE";
constexpr wchar_t kActiveValue[] = L"ScreenSaveActive";
// A path is at most 32,767 units; anything longer is no path.
constexpr DWORD kLongestTextBytes = 32768 * sizeof(wchar_t);

// One REG_SZ (or REG_EXPAND_SZ, expanded) value of HKCU as it was found.
struct RegistryText {
    enum class Status { Missing, Read, Unreadable };
    Status status = Status::Missing;
    std::wstring text;
    long error = ERROR_SUCCESS;
    unsigned long type = REG_NONE;
};

// A REG_EXPAND_SZ's text with its variables expanded; as it is when that fails.
std::wstring Expanded(const wchar_t* text)
{
    const DWORD length = ExpandEnvironmentStringsW(text, nullptr, 0);
    if (length == 0 || length > kLongestTextBytes / sizeof(wchar_t))
        return text;
    std::wstring expanded(length, L'\0');
    if (ExpandEnvironmentStringsW(text, expanded.data(), length) != length)
        return text;
    expanded.resize(length - 1);
    return expanded;
}

RegistryText ReadText(const wchar_t* keyPath, const wchar_t* name)
{
    RegistryText value;
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return value;
    if (opened != ERROR_SUCCESS) {
        value.status = RegistryText::Status::Unreadable;
        value.error = opened;
        return value;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS read = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    value.type = type;
    if (read == ERROR_SUCCESS && (type != REG_SZ && type != REG_EXPAND_SZ))
        read = ERROR_UNSUPPORTED_TYPE;
    else if (read == ERROR_SUCCESS && size > kLongestTextBytes)
        read = ERROR_FILE_TOO_LARGE;
    // The value may grow between the two calls; then it is read again with the size reported.
    for (int attempt = 0; read == ERROR_SUCCESS && attempt < 3; ++attempt) {
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 2, L'\0');
        DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        DWORD readType = REG_NONE;
        read = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &readType,
                            text.data(), &bytes);
        if (read == ERROR_SUCCESS) {
            value.status = RegistryText::Status::Read;
            value.text = readType == REG_EXPAND_SZ ? Expanded(text.data()) : text.data();
            break;
        }
        if (read == ERROR_MORE_DATA && bytes <= kLongestTextBytes) {
            size = bytes;
            read = ERROR_SUCCESS;
        }
    }
    RegCloseKey(key);
    if (value.status == RegistryText::Status::Read || read == ERROR_FILE_NOT_FOUND)
        return value;
    value.status = RegistryText::Status::Unreadable;
    value.error = read == ERROR_SUCCESS ? ERROR_MORE_DATA : read;
    return value;
}

void LogUnreadable(const wchar_t* keyPath, const wchar_t* name, const RegistryText& value)
{
    Log(LOG_SAVER_CHOICE_UNREADABLE, Utf8FromWide(keyPath).c_str(), Utf8FromWide(name).c_str(), value.error,
        value.type);
}

// The Desktop key itself a link to another key: reading follows it, and so would a write.
bool DesktopKeyIsALink()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKeyPath, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    const bool link = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) ==
                          ERROR_SUCCESS &&
                      type == REG_LINK;
    RegCloseKey(key);
    return link;
}

bool IsOff(const RegistryText& active)
{
    return active.status == RegistryText::Status::Read && active.text == L"0";
}

// What a readable SCRNSAVE.EXE says of `thisFile`.
SaverChoice::State StateOf(const RegistryText& saver, const std::wstring& thisFile)
{
    if (saver.status != RegistryText::Status::Read || saver.text.empty())
        return SaverChoice::State::NotThisFile;
    return SameFile(saver.text, thisFile) ? SaverChoice::State::ThisFile : SaverChoice::State::NotThisFile;
}

std::wstring FullLongPath(const std::wstring& path)
{
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return path;
    full.resize(length);
    length = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (length == 0)
        return full; // no such file: its full form is all there is
    std::wstring longer(length, L'\0');
    length = GetLongPathNameW(full.c_str(), longer.data(), length);
    if (length == 0 || length >= longer.size())
        return full;
    longer.resize(length);
    return longer;
}

// Opens the Desktop key for writing, logging a refusal against `name`.
HKEY OpenDesktopForWriting(const wchar_t* name)
{
    HKEY key = nullptr;
    const LSTATUS opened = RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened == ERROR_SUCCESS)
        return key;
    Log(LOG_SAVER_CHOICE_NOT_WRITTEN, Utf8FromWide(name).c_str(), "RegCreateKeyExW", static_cast<long>(opened));
    SetLastError(static_cast<DWORD>(opened));
    return nullptr;
}

bool WriteText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    const LSTATUS written = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (written == ERROR_SUCCESS)
        return true;
    Log(LOG_SAVER_CHOICE_NOT_WRITTEN, Utf8FromWide(name).c_str(), "RegSetValueExW", static_cast<long>(written));
    SetLastError(static_cast<DWORD>(written));
    return false;
}

// The choice as it is now, and whether the user may change it; refused with ERROR_ACCESS_DENIED.
bool ChangeableNow(const std::wstring& thisFile, SaverChoice& now)
{
    now = ReadSaverChoice(thisFile);
    if (UserCanChangeSaver(now))
        return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

} // namespace

bool AnnounceSaverToSystem(bool active)
{
    if (SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr,
                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE))
        return true;
    Log(LOG_SAVER_CHOICE_NOT_ANNOUNCED, active ? 1 : 0, GetLastError());
    return false;
}

SaverChoice ReadSaverChoice(const std::wstring& thisFile)
{
    SaverChoice choice;
    const RegistryText policySaver = ReadText(kPolicyKeyPath, kSaverValue);
    const RegistryText policyActive = ReadText(kPolicyKeyPath, kActiveValue);
    // A policy decides when it names the saver, or turns savers off; one that only turns them on
    // leaves the choice of saver to the user.
    const bool unreadablePolicy = policySaver.status == RegistryText::Status::Unreadable ||
                                  policyActive.status == RegistryText::Status::Unreadable;
    if (policySaver.status != RegistryText::Status::Missing || IsOff(policyActive) || unreadablePolicy) {
        choice.setByPolicy = true;
        Log(LOG_SAVER_CHOICE_BY_POLICY, Utf8FromWide(kPolicyKeyPath).c_str());
        if (policySaver.status == RegistryText::Status::Unreadable)
            LogUnreadable(kPolicyKeyPath, kSaverValue, policySaver);
        if (policyActive.status == RegistryText::Status::Unreadable)
            LogUnreadable(kPolicyKeyPath, kActiveValue, policyActive);
        if (unreadablePolicy)
            choice.state = SaverChoice::State::Unreadable;
        else
            choice.state = IsOff(policyActive) ? SaverChoice::State::NotThisFile : StateOf(policySaver, thisFile);
        return choice;
    }

    if (DesktopKeyIsALink()) {
        Log(LOG_SAVER_CHOICE_KEY_IS_A_LINK, Utf8FromWide(kDesktopKeyPath).c_str());
        choice.state = SaverChoice::State::Unreadable;
        return choice;
    }
    const RegistryText saver = ReadText(kDesktopKeyPath, kSaverValue);
    if (saver.status == RegistryText::Status::Unreadable) {
        LogUnreadable(kDesktopKeyPath, kSaverValue, saver);
        choice.state = SaverChoice::State::Unreadable;
        return choice;
    }
    choice.state = StateOf(saver, thisFile);
    return choice;
}

bool MakeSaver(const std::wstring& thisFile, SaverAnnouncer announce)
{
    SaverChoice now;
    if (!ChangeableNow(thisFile, now))
        return false;
    HKEY key = OpenDesktopForWriting(kSaverValue);
    if (!key)
        return false;
    const bool written = WriteText(key, kSaverValue, thisFile) && WriteText(key, kActiveValue, L"1");
    const DWORD error = GetLastError();
    RegCloseKey(key);
    if (!written) {
        SetLastError(error);
        return false;
    }
    Log(LOG_SAVER_CHOICE_MADE, Utf8FromWide(thisFile).c_str());
    announce(true); // the choice is made even if the running session hears of it only later
    return true;
}

bool RemoveSaver(const std::wstring& thisFile, SaverAnnouncer announce)
{
    SaverChoice now;
    if (!ChangeableNow(thisFile, now))
        return false;
    if (now.state != SaverChoice::State::ThisFile)
        return true;
    HKEY key = OpenDesktopForWriting(kSaverValue);
    if (!key)
        return false;
    const LSTATUS deleted = RegDeleteValueW(key, kSaverValue);
    bool written = deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    if (!written) {
        Log(LOG_SAVER_CHOICE_NOT_WRITTEN, Utf8FromWide(kSaverValue).c_str(), "RegDeleteValueW",
            static_cast<long>(deleted));
        SetLastError(static_cast<DWORD>(deleted));
    }
    written = written && WriteText(key, kActiveValue, L"0");
    const DWORD error = GetLastError();
    RegCloseKey(key);
    if (!written) {
        SetLastError(error);
        return false;
    }
    Log(LOG_SAVER_CHOICE_REMOVED, Utf8FromWide(thisFile).c_str());
    announce(false);
    return true;
}

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    const std::wstring first = FullLongPath(a);
    const std::wstring second = FullLongPath(b);
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

std::wstring RunningFile()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return L"";
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
