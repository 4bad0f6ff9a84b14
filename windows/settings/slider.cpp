// slider.cpp - conversion between setting values and trackbar positions (see slider.h).
#include "slider.h"

int32_t SliderPositionFromValue(double value)
{
    const double position = value * kSliderMaxPosition + 0.5;
    // Converting an out-of-range double (or NaN) to an integer is undefined, so the ends are
    // decided before the conversion; the trackbar would clamp to its range anyway.
    if (!(position >= kSliderMinPosition))
        return kSliderMinPosition;
    if (position >= kSliderMaxPosition)
        return kSliderMaxPosition;
    return static_cast<int32_t>(position);
}

double SliderValueFromPosition(int32_t position)
{
    return position / static_cast<double>(kSliderMaxPosition);
}
