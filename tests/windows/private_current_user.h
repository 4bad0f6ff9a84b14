// private_current_user.h - gives a test process a HKEY_CURRENT_USER of its own: an empty key
// under Software\GlimmerfallTests that HKCU is redirected to (RegOverridePredefKey), so registry
// tests never touch the settings other tests on the same Wine prefix rely on.
#pragma once

#include <windows.h>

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
