// private_current_user.h - gives a test process a HKEY_CURRENT_USER of its own: an empty key
// under Software\GlimmerfallTests that HKCU is redirected to (RegOverridePredefKey), so registry
// tests never touch the settings other tests on the same Wine prefix rely on; and the path that a
// registry link's target names for this process's HKEY_CURRENT_USER.
#pragma once

#include <windows.h>

#include <sddl.h>

#include <string>

class PrivateCurrentUser {
public:
    // Redirects HKCU to a fresh key named after `name` and this process; false if that failed.
    bool Begin(const wchar_t* name)
    {
        path_ = std::wstring(L"Software\\GlimmerfallTests\\") + name + L"_" +
                std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &root_, nullptr) != ERROR_SUCCESS)
            return false;
        return RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
    }

    // The private key's path under the real HKCU ("Software\GlimmerfallTests\..."), which a
    // registry link's target names.
    const std::wstring& Path() const { return path_; }

    // Puts the real HKCU back and deletes the private key.
    void End()
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (root_)
            RegCloseKey(root_);
        root_ = nullptr;
        if (!path_.empty())
            RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }

private:
    std::wstring path_;
    HKEY root_ = nullptr;
};

// The registry path of this process's HKEY_CURRENT_USER, as a link's target names it.
inline std::wstring CurrentUserRegistryPath()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return L"";
    BYTE buffer[256];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    std::wstring path;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        path = std::wstring(L"\\Registry\\User\\") + sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return path;
}
