// desktop_values.h - the current user's Desktop settings and Windows' screen-saver policy, as the
// tests of the screen-saver choice write them (into the private HKCU the test redirects to), and a
// stand-in for the announcer that tells Windows of a new choice.
//
// Used by saver_choice_test.cpp and config_dialog_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";

// What the announcer stand-in was told, in order.
inline std::vector<bool> g_saverAnnounced;
inline bool RecordSaverAnnouncement(bool active)
{
    g_saverAnnounced.push_back(active);
    return true;
}

inline void SetDesktopText(const wchar_t* keyPath, const wchar_t* name, const std::wstring& text,
                           DWORD type = REG_SZ)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void SetDesktopNumber(const wchar_t* keyPath, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}
