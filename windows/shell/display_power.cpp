// display_power.cpp - the console display's state from power-setting notifications.
#include "display_power.h"

#include <cstring>

#include "log/log.h"

bool g_consoleDisplayOff = false;

namespace {

// GUID_CONSOLE_DISPLAY_STATE, {6FE69556-704A-47A0-8F24-C28D936FDA47}: 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr DWORD kDisplayOff = 0;

HPOWERNOTIFY g_registration = nullptr;
HWND g_registeredWindow = nullptr;

} // namespace

void WatchConsoleDisplay(HWND window)
{
    if (g_registration && window == g_registeredWindow)
        return;
    StopWatchingConsoleDisplay();
    g_registration = RegisterPowerSettingNotification(window, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!g_registration) {
        // Without it the saver simply draws on while the display is off, as it always did.
        Log("display: RegisterPowerSettingNotification failed, GetLastError=%lu", GetLastError());
        return;
    }
    g_registeredWindow = window;
}

void StopWatchingConsoleDisplay()
{
    if (g_registration)
        UnregisterPowerSettingNotification(g_registration);
    g_registration = nullptr;
    g_registeredWindow = nullptr;
    g_consoleDisplayOff = false;
}

void OnPowerBroadcast(WPARAM event, LPARAM data)
{
    if (event != PBT_POWERSETTINGCHANGE || !data)
        return;
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(data);
    if (memcmp(&setting->PowerSetting, &kConsoleDisplayState, sizeof(GUID)) != 0 ||
        setting->DataLength < sizeof(DWORD))
        return;
    DWORD state;
    memcpy(&state, setting->Data, sizeof(state));
    const bool off = state == kDisplayOff;
    if (off && !g_consoleDisplayOff)
        Log("display: off, drawing stops");
    else if (!off && g_consoleDisplayOff)
        Log("display: on (state %lu), drawing resumes", static_cast<unsigned long>(state));
    g_consoleDisplayOff = off;
}
