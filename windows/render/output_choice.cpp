// output_choice.cpp - FP16 scRGB or 8-bit for the monitors a window covers (see output_choice.h).
#include "output_choice.h"

OutputChoice ChooseOutput(bool hdrSetting, const CoveredMonitor* monitors, int count)
{
    OutputChoice choice = {hdrSetting && count > 0, 0.0f};
    for (int i = 0; i < count && choice.hdr; ++i) {
        choice.hdr = monitors[i].hdr;
        const float peak = monitors[i].maxLuminance;
        // The dimmest peak limits highlights everywhere the picture shows.
        if (peak > 0.0f && (choice.peakNits == 0.0f || peak < choice.peakNits))
            choice.peakNits = peak;
    }
    if (!choice.hdr)
        choice.peakNits = 0.0f;
    return choice;
}
