// frame_rate.h - the smoothed frame rate shown by the overlay. Pure; built and tested natively.
#pragma once

// The next smoothed rate after a frame of `dt` seconds: the first positive step's rate 1/dt as it
// is, then a tenth of the way towards each new rate. A step of 0 or less changes nothing.
double SmoothFrameRate(double fps, float dt);
