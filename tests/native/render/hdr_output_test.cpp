// hdr_output_test.cpp - the FP16 scRGB output encoding: the sRGB curve continued beyond [0, 1],
// the scale to SDR white, and the soft limit of highlights at the display's peak.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/hdr_output.h"

TEST(HdrOutput, SrgbCurveIsContinuedAboveOneAndMirroredBelowZero)
{
    const struct {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},
        {0.04045f, 0.04045f / 12.92f},
        {0.5f, 0.214041f},
        {1.0f, 1.0f},
        {2.0f, 4.953847f}, // ((2 + 0.055) / 1.055)^2.4
        {-0.5f, -0.214041f},
        {-0.02f, -0.02f / 12.92f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SrgbToLinearExtended(c.in), c.out, 1e-5f * std::fmax(1.0f, std::fabs(c.out))) << c.in;
}

TEST(HdrOutput, EncodingFollowsWhiteLevelAndPeak)
{
    const OutputEncoding reported = MakeHdrOutputEncoding(240.0f, 1000.0f);
    EXPECT_FLOAT_EQ(reported.whiteScale, 3.0f);
    EXPECT_FLOAT_EQ(reported.peak, 12.5f);

    const OutputEncoding fallback = MakeHdrOutputEncoding(0.0f, 600.0f);
    EXPECT_FLOAT_EQ(fallback.whiteScale, kDefaultSdrWhiteNits / 80.0f);

    // No peak, or none above SDR white: nothing to limit against.
    EXPECT_EQ(MakeHdrOutputEncoding(240.0f, 0.0f).peak, 0.0f);
    EXPECT_EQ(MakeHdrOutputEncoding(240.0f, 200.0f).peak, 0.0f);
}

TEST(HdrOutput, EightBitOutputIsUntouched)
{
    float rgb[3] = {0.3f, 1.7f, -0.2f};
    EncodeOutputColour(OutputEncoding(), rgb);
    EXPECT_EQ(rgb[0], 0.3f);
    EXPECT_EQ(rgb[1], 1.7f);
    EXPECT_EQ(rgb[2], -0.2f);
}

// Up to SDR white the value is the linear light times the white scale; above it the shoulder
// bends smoothly (same slope at the knee), stays below the peak, keeps rising, and keeps the hue.
TEST(HdrOutput, HighlightsRollOffBelowThePeak)
{
    const OutputEncoding e = MakeHdrOutputEncoding(200.0f, 600.0f); // white 2.5, peak 7.5
    auto encode = [&e](float v) {
        float rgb[3] = {v, v * 0.5f, 0.0f};
        EncodeOutputColour(e, rgb);
        return rgb[0];
    };
    EXPECT_FLOAT_EQ(encode(1.0f), 2.5f);
    EXPECT_FLOAT_EQ(encode(0.5f), SrgbToLinearExtended(0.5f) * 2.5f);

    // Rising and below the peak while the shoulder is still visible in single precision; far
    // above it the value settles on the peak and stays there.
    float previous = encode(1.0f);
    for (float v = 1.05f; v < 6.0f; v += 0.05f) {
        const float out = encode(v);
        if (v < 3.0f) {
            EXPECT_GT(out, previous) << v;
            EXPECT_LT(out, 7.5f) << v;
        } else {
            // On the peak the scale limited/m rounds either way: a few ulps of the peak either side.
            const float rounding = 4.0f * 7.5f * std::numeric_limits<float>::epsilon();
            EXPECT_GE(out, previous - rounding) << v;
            EXPECT_LE(out, 7.5f + rounding) << v;
        }
        EXPECT_LE(out, SrgbToLinearExtended(v) * 2.5f) << v;
        previous = out;
    }
    // The slope just above the knee matches the unlimited curve's.
    const float h = 1e-3f;
    const float limitedSlope = (encode(1.0f + h) - encode(1.0f)) / h;
    const float straightSlope = (SrgbToLinearExtended(1.0f + h) - 1.0f) * 2.5f / h;
    EXPECT_NEAR(limitedSlope, straightSlope, 0.02f * straightSlope);

    float rgb[3] = {4.0f, 2.0f, 1.0f};
    float linear[3] = {SrgbToLinearExtended(4.0f), SrgbToLinearExtended(2.0f), SrgbToLinearExtended(1.0f)};
    EncodeOutputColour(e, rgb);
    EXPECT_NEAR(rgb[1] / rgb[0], linear[1] / linear[0], 1e-5f) << "hue kept";
    EXPECT_NEAR(rgb[2] / rgb[0], linear[2] / linear[0], 1e-5f) << "hue kept";
}
