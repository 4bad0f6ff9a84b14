// monitor_choice.h - the values of Settings::monitors: how the saver uses several monitors.
// Pure: the settings rules, the dialog and the shell's monitor plan read it.
#pragma once

#include <cstdint>

enum MonitorChoice : int32_t {
    kMonitorsEachOwnRain = 0,   // every monitor its own rain (the default)
    kMonitorsMainOnly = 1,      // the main monitor's rain, black windows elsewhere
    kMonitorsOneRainAcross = 2, // one rain over the bounding rectangle of all monitors
    kMonitorChoiceCount = 3,
};
