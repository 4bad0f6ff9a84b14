// private_local_machine.h - gives a test process a HKEY_LOCAL_MACHINE of its own: an empty key
// under HKCU\Software\GlimmerfallTests that HKLM is redirected to (RegOverridePredefKey), so tests
// of the machine's policies never touch the prefix's real machine keys, which other tests share.
// Works before or after PrivateCurrentUser: the private key is deleted through the parent it was
// made under.
#pragma once

#include <windows.h>

#include <string>

class PrivateLocalMachine {
public:
    // Redirects HKLM to a fresh key named after `name` and this process; false if that failed.
    bool Begin(const wchar_t* name)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\GlimmerfallTests", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &parent_, nullptr) != ERROR_SUCCESS)
            return false;
        name_ = std::wstring(name) + L"_machine_" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(parent_, name_.c_str());
        if (RegCreateKeyExW(parent_, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr) !=
            ERROR_SUCCESS)
            return false;
        return RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_) == ERROR_SUCCESS;
    }

    // Puts the real HKLM back and deletes the private key.
    void End()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (root_)
            RegCloseKey(root_);
        root_ = nullptr;
        if (parent_) {
            RegDeleteTreeW(parent_, name_.c_str());
            RegCloseKey(parent_);
        }
        parent_ = nullptr;
    }

private:
    std::wstring name_;
    HKEY parent_ = nullptr;
    HKEY root_ = nullptr;
};
