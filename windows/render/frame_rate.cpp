// frame_rate.cpp - exponential smoothing of the frame rate (see frame_rate.h).
#include "frame_rate.h"

double SmoothFrameRate(double fps, float dt)
{
    if (!(dt > 0.0f))
        return fps;
    double rate = 1.0 / static_cast<double>(dt);
    // 0 means "no sample yet": the first rate is taken unchanged.
    return fps == 0.0 ? rate : fps * 0.9 + rate * 0.1;
}
