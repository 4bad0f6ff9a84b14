// display_power.cpp - the console display's state from power-setting notifications.
#include "display_power.h"

#include <cstring>

#include "log/log.h"

namespace {

// GUID_CONSOLE_DISPLAY_STATE, {6FE69556-704A-47A0-8F24-C28D936FDA47}: 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr DWORD kDisplayOff = 0;
// GUID_ACDC_POWER_SOURCE, {5D3E9A59-E9D5-4B00-A6BD-FF34FF516548}.
constexpr GUID kPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
// GUID_POWER_SAVING_STATUS, {E00958C0-C213-4ACE-AC77-FECCED2EEEA5}: battery saver.
constexpr GUID kPowerSavingStatus = {0xe00958c0, 0xc213, 0x4ace, {0xac, 0x77, 0xfe, 0xcc, 0xed, 0x2e, 0xee, 0xa5}};

HPOWERNOTIFY RegisterForSetting(HWND window, const GUID& setting, const char* name)
{
    HPOWERNOTIFY registration = RegisterPowerSettingNotification(window, &setting, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!registration)
        Log(LOG_POWER_NOTIFICATION_FAILED, name, GetLastError());
    return registration;
}

void Unregister(HPOWERNOTIFY& registration)
{
    if (registration)
        UnregisterPowerSettingNotification(registration);
    registration = nullptr;
}

} // namespace

void WatchConsoleDisplay(ConsoleDisplayWatch& watch, HWND window)
{
    if (watch.registration && window == watch.window)
        return;
    StopWatchingConsoleDisplay(watch);
    watch.registration = RegisterPowerSettingNotification(window, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!watch.registration) {
        // Without it the saver simply draws on while the display is off, as it always did.
        Log(LOG_DISPLAY_NOTIFICATION_FAILED, GetLastError());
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
        Log(LOG_DISPLAY_OFF);
    else if (!off && watch.displayOff)
        Log(LOG_DISPLAY_ON, static_cast<unsigned long>(state));
    watch.displayOff = off;
}

void WatchPowerSource(PowerSourceWatch& watch, HWND window)
{
    if (window == watch.window)
        return;
    StopWatchingPowerSource(watch);
    watch.source = RegisterForSetting(window, kPowerSource, "power source");
    watch.saving = RegisterForSetting(window, kPowerSavingStatus, "battery saver");
    watch.window = window;
}

void StopWatchingPowerSource(PowerSourceWatch& watch)
{
    Unregister(watch.source);
    Unregister(watch.saving);
    watch.window = nullptr;
}

bool IsPowerSourceBroadcast(WPARAM event, LPARAM data)
{
    if (event == PBT_APMPOWERSTATUSCHANGE)
        return true;
    if (event != PBT_POWERSETTINGCHANGE || !data)
        return false;
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(data);
    return memcmp(&setting->PowerSetting, &kPowerSource, sizeof(GUID)) == 0 ||
           memcmp(&setting->PowerSetting, &kPowerSavingStatus, sizeof(GUID)) == 0;
}
