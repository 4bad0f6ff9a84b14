// dark_after_test.cpp - when a saver goes dark: never by default, at the minute asked for.
#include <gtest/gtest.h>

#include <limits>

#include "common/dark_after.h"

namespace {

TEST(DarkAfter, AtTheMinutesAskedForAndNeverByDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t minutes;
        double seconds;
        bool dark;
    };
    const Case cases[] = {
        {0, 0.0, false},        {0, 1e12, false},       // never
        {-5, 1e12, false},                              // not a number of minutes
        {1, 59.999, false},     {1, 60.0, true},        {1, 3700.0 / 60.0, true},
        {30, 1799.5, false},    {30, 1800.0, true},
        {1440, 86399.0, false}, {1440, 86400.0, true},
        {5, nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTimeToGoDark(c.minutes, c.seconds), c.dark) << c.minutes << " minutes, " << c.seconds << " s";
}

} // namespace
