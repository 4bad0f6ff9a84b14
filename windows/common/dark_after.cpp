// dark_after.cpp - when a saver goes dark (see dark_after.h).
#include "dark_after.h"

bool IsTimeToGoDark(int32_t blankAfterMinutes, double secondsRun)
{
    return blankAfterMinutes > 0 && secondsRun >= static_cast<double>(blankAfterMinutes) * 60.0;
}
