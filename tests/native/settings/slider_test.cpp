// slider_test.cpp - the settings sliders' scale: rounding a value to a trackbar position, reading a
// position back, and the round trip that makes a saved value come back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/slider.h"

namespace {

TEST(Slider, RoundsValuesHalfUpToTheNearestThousandth)
{
    struct Case {
        double value;
        int32_t position;
    };
    const Case cases[] = {
        // the ends and the defaults
        {0.0, 0}, {1.0, 1000}, {0.42, 420}, {0.08, 80}, {0.53, 530}, {0.5, 500},
        // halfway between two thousandths goes up
        {0.0005, 1}, {0.4205, 421}, {0.9995, 1000},
        // just below halfway goes down, just above a thousandth stays on it
        {0.0004999999, 0}, {0.4204999, 420}, {0.0009999, 1}, {0.999, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderPositionFromValue(c.value), c.position) << "value " << c.value;
}

TEST(Slider, KeepsOutOfRangeValuesOnTheTrack)
{
    struct Case {
        double value;
        int32_t position;
    };
    const Case cases[] = {
        {-0.3, 0},
        {-1e300, 0},
        {1.7, 1000},
        {1e300, 1000},
        {std::numeric_limits<double>::infinity(), 1000},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderPositionFromValue(c.value), c.position) << "value " << c.value;
}

TEST(Slider, ReadsPositionsAsThousandths)
{
    EXPECT_EQ(SliderValueFromPosition(0), 0.0);
    EXPECT_EQ(SliderValueFromPosition(1000), 1.0);
    EXPECT_EQ(SliderValueFromPosition(420), 0.42);
    EXPECT_EQ(SliderValueFromPosition(1), 0.001);
}

// Whatever the dialog saves is read back by the next dialog at the same position and saved again
// bit for bit, so opening and saving without changes never drifts a value.
TEST(Slider, EveryPositionSurvivesASaveAndReload)
{
    for (int32_t position = 0; position <= 1000; ++position) {
        const double saved = SliderValueFromPosition(position);
        ASSERT_EQ(SliderPositionFromValue(saved), position);
        ASSERT_EQ(SliderValueFromPosition(SliderPositionFromValue(saved)), saved);
    }
}

} // namespace
