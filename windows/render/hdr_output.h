// hdr_output.h - what the final pass writes into an FP16 scRGB swap chain.
//
// The picture is made as for an 8-bit chain: values display-encoded with the sRGB curve, 1.0 being
// the user's SDR white. scRGB is linear light with 1.0 at 80 nits. So the final pass takes each
// value through the sRGB curve, continued above 1 and mirrored for negatives, into linear light,
// and scales it by the SDR white level / 80 nits: up to 1.0 the picture looks as on SDR, and the
// brighter heads and their glow rise above SDR white. Above SDR white a soft shoulder limits
// highlights to the display's peak:
//   m = largest |channel|; if m > W: colour *= (W + R (1 - e^(-(m - W) / R))) / m,  R = P - W,
// which meets the straight line at W with the same slope and approaches P without reaching it,
// keeping the hue. W and P are in scRGB units. The shader (shaders.hlsl, EncodeForOutput) is the
// product's copy; these functions are its reference and serve the overlay's text colour.
#pragma once

// scRGB's 1.0, in nits.
constexpr float kScRgbNits = 80.0f;
// SDR white when the system does not report one: the HDR reference white of ITU-R BT.2408.
constexpr float kDefaultSdrWhiteNits = 203.0f;

// The encoding of the final pass; zero whiteScale means an 8-bit chain, values untouched.
struct OutputEncoding {
    float whiteScale = 0.0f; // SDR white / 80 nits
    float peak = 0.0f;       // highlight limit in scRGB units; 0: no limit
};

// For an FP16 scRGB chain: sdrWhiteNits (at most 0 takes the default) and the display's peak
// (MaxLuminance; at most the SDR white means none usable: no limit).
OutputEncoding MakeHdrOutputEncoding(float sdrWhiteNits, float peakNits);

// The sRGB curve from display-encoded to linear, continued above 1, odd for negatives.
float SrgbToLinearExtended(float value);

// One colour through the final pass's encoding, in place.
void EncodeOutputColour(const OutputEncoding& encoding, float rgb[3]);
