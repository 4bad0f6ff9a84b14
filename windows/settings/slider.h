// slider.h - the scale of the settings dialog's sliders: a value in [0, 1] is shown as a trackbar
// position in 0..1000, one position per thousandth (a drag moves that finely); an arrow key moves a
// hundredth, Page Up and Page Down a tenth. Pure arithmetic, shared by the dialog and its tests.
#pragma once

#include <cstdint>

constexpr int32_t kSliderMinPosition = 0;
constexpr int32_t kSliderMaxPosition = 1000;
constexpr int32_t kSliderLineSize = 10;  // an arrow key: 1 %
constexpr int32_t kSliderPageSize = 100; // Page Up, Page Down: 10 %

// trunc(value * 1000 + 0.5): rounds half up to the nearest thousandth, so 0.42 gives 420 and
// 0.0005 gives 1. Values outside [0, 1] land on the nearest end of the range, NaN on 0.
int32_t SliderPositionFromValue(double value);

// position / 1000.0, so a value read back is always a multiple of 1/1000.
double SliderValueFromPosition(int32_t position);
