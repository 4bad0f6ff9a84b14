// display_power.cpp - the console display's state from power-setting notifications.
#include "display_power.h"

#include <cstring>

#include "log/log.h"

namespace {

// GUID_CONSOLE_DISPLAY_STATE, {6FE69556-704A-47A0-8F24-C28D936FDA47}: 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr DWORD kDisplayOff = 0;

} // namespace

void WatchConsoleDisplay(ConsoleDisplayWatch& watch, HWND window)
{
    if (watch.registration && window == watch.window)
        return;
    StopWatchingConsoleDisplay(watch);
    watch.registration = RegisterPowerSettingNotification(window, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!watch.registration) {
        // Without it the saver simply draws on while the display is off, as it always did.
        Log("display: RegisterPowerSettingNotification failed, GetLastError=%lu", GetLastError());
        return;
    }
    watch.window = window;
}

void StopWatchingConsoleDisplay(ConsoleDisplayWatch& watch)
{
    if (watch.registration)
        UnregisterPowerSettingNotification(watch.registration);
    watch.registration = nullptr;
    watch.window = nullptr;
    watch.displayOff = false;
}

void OnPowerBroadcast(ConsoleDisplayWatch& watch, WPARAM event, LPARAM data)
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
    if (off && !watch.displayOff)
        Log("display: off, drawing stops");
    else if (!off && watch.displayOff)
        Log("display: on (state %lu), drawing resumes", static_cast<unsigned long>(state));
    watch.displayOff = off;
}
