// display_power.h - whether the console display is on, as the system reports it to a window
// registered for GUID_CONSOLE_DISPLAY_STATE (while it is off nothing is drawn), and the registration
// for changes of the power source and of battery saver (the frame rate follows them).
//
// The program never asks the system to keep the display or the machine awake: the power plan's
// display-off and sleep timers run as usual while the saver runs. GUI thread only.
#pragma once

#include <windows.h>

// One run's registration for the console display's state and the state last reported.
struct ConsoleDisplayWatch {
    HPOWERNOTIFY registration = nullptr;
    HWND window = nullptr; // the window the notifications go to
    // True from a "display off" notification until the next "on" or "dimmed" one.
    bool displayOff = false;
};

// Registers `window` for the console display's state (the system answers at once with the current
// state). A window already registered is left as it is; another registration is dropped first.
void WatchConsoleDisplay(ConsoleDisplayWatch& watch, HWND window);
// Drops the registration, if any, and counts the display as on again.
void StopWatchingConsoleDisplay(ConsoleDisplayWatch& watch);

// WM_POWERBROADCAST: a PBT_POWERSETTINGCHANGE for GUID_CONSOLE_DISPLAY_STATE updates
// watch.displayOff and logs the change. Other events are left alone.
void OnPowerBroadcast(ConsoleDisplayWatch& watch, WPARAM event, LPARAM data);

// One run's registrations for GUID_ACDC_POWER_SOURCE and GUID_POWER_SAVING_STATUS.
struct PowerSourceWatch {
    HPOWERNOTIFY source = nullptr;
    HPOWERNOTIFY saving = nullptr;
    HWND window = nullptr;
};

// Registers `window` for both settings, as WatchConsoleDisplay does (in every mode). A failure is
// logged; the system still sends PBT_APMPOWERSTATUSCHANGE.
void WatchPowerSource(PowerSourceWatch& watch, HWND window);
void StopWatchingPowerSource(PowerSourceWatch& watch);

// Whether a WM_POWERBROADCAST may mean another power source or battery saver state: the status
// change every window hears, or a notification for one of the two settings.
bool IsPowerSourceBroadcast(WPARAM event, LPARAM data);
