// hdr_output.cpp - the FP16 scRGB output encoding (see hdr_output.h).
#include "hdr_output.h"

#include <cmath>

OutputEncoding MakeHdrOutputEncoding(float sdrWhiteNits, float peakNits)
{
    OutputEncoding encoding;
    const float white = sdrWhiteNits > 0.0f ? sdrWhiteNits : kDefaultSdrWhiteNits;
    encoding.whiteScale = white / kScRgbNits;
    encoding.peak = peakNits > white ? peakNits / kScRgbNits : 0.0f;
    return encoding;
}

float SrgbToLinearExtended(float value)
{
    const float a = std::fabs(value);
    const float linear = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return value < 0.0f ? -linear : linear;
}

void EncodeOutputColour(const OutputEncoding& encoding, float rgb[3])
{
    if (!(encoding.whiteScale > 0.0f))
        return;
    for (int i = 0; i < 3; ++i)
        rgb[i] = SrgbToLinearExtended(rgb[i]) * encoding.whiteScale;

    const float white = encoding.whiteScale;
    const float peak = encoding.peak;
    if (!(peak > white))
        return;
    float m = 0.0f;
    for (int i = 0; i < 3; ++i)
        m = std::fmax(m, std::fabs(rgb[i]));
    if (!(m > white))
        return;
    const float room = peak - white;
    const float limited = white + room * (1.0f - std::exp(-(m - white) / room));
    for (int i = 0; i < 3; ++i)
        rgb[i] *= limited / m;
}
