// run_mode.h - the five ways the program can run. The numbers are printed in log lines.
#pragma once

#include <cstdint>

enum class RunMode : int32_t {
    Config = 0,     // the settings dialog, owned by the host window if one was given
    Saver = 1,      // full screen on every monitor until the user touches mouse or keyboard
    Preview = 2,    // one child window filling the host window's client area
    Windowed = 3,   // one ordinary resizable development window
    Screenshot = 4, // no window: render off screen and write one PNG file
};
