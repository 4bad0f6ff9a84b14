// dark_after.h - when a saver goes dark (Settings::blankAfterMinutes), for displays with no standby
// of their own: the saver after running that long, the screenshot run after that much rain.
//
// Pure: no Windows header, so it is tested natively.
#pragma once

#include <cstdint>

// Whether a run of `secondsRun` seconds has reached `blankAfterMinutes` minutes. Never for 0 (the
// default) or less; a NaN time never reaches it.
bool IsTimeToGoDark(int32_t blankAfterMinutes, double secondsRun);
