// display_white_level.h - the SDR white level the user has set for an HDR monitor ("SDR content
// brightness"), read through the display configuration.
#pragma once

#include <windows.h>

// True with the level in nits when the system reports one for the monitor; false (nothing logged,
// nits untouched) when the monitor is not in the active display paths or the query is refused.
bool QuerySdrWhiteNits(HMONITOR monitor, float& nits);
