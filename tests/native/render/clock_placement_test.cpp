// clock_placement_test.cpp - the clock block against burn-in: its minutes, the area it may use, a
// new place every minute away from the edges and from the last place, its own places in each
// window, and the fade at the minute.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "render/clock_placement.h"

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day by day from 1900 to 2100, counted one at a time: every midnight 1440 minutes after the one
// before, every minute of a day one after the one before, and 1970-01-01 at 0.
TEST(ClockPlacement, MinutesCountOnThroughMonthsYearsAndLeapDays)
{
    int64_t expected = MinuteIndexOf(1900, 1, 1, 0, 0);
    bool sawEpoch = false;
    for (int year = 1900; year < 2100; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= DaysIn(year, month); ++day) {
                ASSERT_EQ(MinuteIndexOf(year, month, day, 0, 0), expected) << year << "-" << month << "-" << day;
                if (year == 1970 && month == 1 && day == 1) {
                    EXPECT_EQ(expected, 0);
                    sawEpoch = true;
                }
                expected += 1440;
            }
    EXPECT_TRUE(sawEpoch);
    EXPECT_EQ(MinuteIndexOf(2024, 2, 29, 23, 59) + 1, MinuteIndexOf(2024, 3, 1, 0, 0));
    EXPECT_EQ(MinuteIndexOf(1969, 12, 31, 23, 59), -1);
    EXPECT_EQ(MinuteIndexOf(2000, 3, 1, 12, 34), 11017LL * 1440 + 12 * 60 + 34);
}

bool SameArea(const BlockArea& a, const BlockArea& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ClockPlacement, AreaIsTheGivenPartOfThePictureOrAllOfIt)
{
    const BlockArea whole = {0, 0, 1920, 1080};
    struct Case {
        const char* what;
        BlockArea given, area;
    };
    const Case cases[] = {
        {"none given", {}, whole},
        {"inside", {100, 50, 900, 600}, {100, 50, 900, 600}},
        {"reaching out on every side", {-20, -30, 2000, 1200}, whole},
        {"partly outside", {1280, -200, 2560, 800}, {1280, 0, 1920, 800}},
        {"wholly outside", {2000, 0, 2600, 400}, whole},
        {"upside down", {500, 500, 100, 100}, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SameArea(ClockAreaIn(1920, 1080, c.given), c.area));
    }
}

// The room a block has on one axis, less the margins.
int32_t Room(int32_t length, int32_t block, double margin)
{
    return length - 2 * static_cast<int32_t>(std::lround(length * margin)) - block;
}

// Over ten hours, for windows of several seeds and areas: inside the area less its margins, and
// from one minute to the next a fifth of the room across and two fifths of it up or down.
TEST(ClockPlacement, EveryMinuteANewPlaceAwayFromTheEdgesAndTheLastPlace)
{
    struct Case {
        const char* what;
        BlockArea area;
        int32_t blockWidth, blockHeight;
    };
    const Case cases[] = {
        {"a 1080p picture", {0, 0, 1920, 1080}, 420, 300},
        {"the main monitor's part of a wider rain", {1080, 300, 3640, 1740}, 560, 400},
        {"a small preview", {0, 0, 152, 112}, 40, 30},
    };
    for (const Case& c : cases) {
        for (uint64_t seed : {0ull, 1ull, 0x1234567890ABCDEFull}) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            const int32_t marginX = static_cast<int32_t>(std::lround(c.area.Width() * kClockMarginAcross));
            const int32_t marginY = static_cast<int32_t>(std::lround(c.area.Height() * kClockMarginDown));
            const int32_t roomX = Room(c.area.Width(), c.blockWidth, kClockMarginAcross);
            const int32_t roomY = Room(c.area.Height(), c.blockHeight, kClockMarginDown);
            const int64_t first = MinuteIndexOf(2025, 6, 30, 22, 0);
            BlockPlace last = PlaceClockBlock(first - 1, seed, c.blockWidth, c.blockHeight, c.area);
            for (int64_t minute = first; minute < first + 600; ++minute) {
                const BlockPlace p = PlaceClockBlock(minute, seed, c.blockWidth, c.blockHeight, c.area);
                ASSERT_GE(p.x, c.area.left + marginX) << minute;
                ASSERT_LE(p.x + c.blockWidth, c.area.right - marginX) << minute;
                ASSERT_GE(p.y, c.area.top + marginY) << minute;
                ASSERT_LE(p.y + c.blockHeight, c.area.bottom - marginY) << minute;
                ASSERT_GE(std::abs(p.x - last.x), roomX / 5) << minute;
                ASSERT_GE(std::abs(p.y - last.y), roomY * 2 / 5) << minute;
                last = p;
            }
        }
    }
}

// Within an hour the block visits every quarter of its room, and in no quarter much more often
// than in another; another seed (another window) stands elsewhere.
TEST(ClockPlacement, PlacesSpreadEvenlyAndDifferFromWindowToWindow)
{
    const BlockArea area = {0, 0, 1920, 1080};
    const int32_t w = 420, h = 300;
    const int32_t middleX = area.Width() / 2 - w / 2, middleY = area.Height() / 2 - h / 2;
    const int64_t first = MinuteIndexOf(2025, 1, 1, 8, 0);
    int quarters[4] = {};
    int samePlace = 0;
    for (int64_t minute = first; minute < first + 60; ++minute) {
        const BlockPlace p = PlaceClockBlock(minute, 7, w, h, area);
        ++quarters[(p.x > middleX ? 1 : 0) + (p.y > middleY ? 2 : 0)];
        const BlockPlace other = PlaceClockBlock(minute, 8, w, h, area);
        samePlace += std::abs(p.x - other.x) < 20 && std::abs(p.y - other.y) < 20;
        const BlockPlace again = PlaceClockBlock(minute, 7, w, h, area);
        EXPECT_EQ(again.x, p.x);
        EXPECT_EQ(again.y, p.y);
    }
    for (int q = 0; q < 4; ++q) {
        EXPECT_GE(quarters[q], 11) << "quarter " << q;
        EXPECT_LE(quarters[q], 19) << "quarter " << q;
    }
    EXPECT_LE(samePlace, 2) << "two windows move in step";
}

// A block with no room on an axis (a tall message in a flat strip) is centred there and still
// moves on the other.
TEST(ClockPlacement, BlockWithoutRoomOnAnAxisIsCentredThere)
{
    const BlockArea area = {100, 40, 740, 240};
    std::set<int32_t> across;
    for (int64_t minute = 0; minute < 30; ++minute) {
        const BlockPlace p = PlaceClockBlock(minute, 3, 300, 190, area);
        EXPECT_EQ(p.y, 40 + (200 - 190) / 2);
        across.insert(p.x);
    }
    EXPECT_GT(across.size(), 20u);
    const BlockPlace wide = PlaceClockBlock(5, 3, 700, 50, area);
    EXPECT_EQ(wide.x, 100 + (640 - 700) / 2);
}

TEST(ClockPlacement, FadesOutBeforeTheMinuteAndInAfterIt)
{
    struct Case {
        int32_t ms;
        float opacity;
    };
    const Case cases[] = {
        {0, 0.0f},         {kClockFadeMs / 2, 0.5f},         {kClockFadeMs, 1.0f},
        {30000, 1.0f},     {60000 - kClockFadeMs, 1.0f},      {60000 - kClockFadeMs / 2, 0.5f},
        {60000, 0.0f},     {60999, 0.0f}, // a leap second
        {-1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ClockBlockOpacity(c.ms), c.opacity, 1e-6f) << c.ms << " ms";
    float last = 0.0f;
    for (int32_t ms = 1; ms <= kClockFadeMs; ++ms) {
        const float in = ClockBlockOpacity(ms);
        EXPECT_GT(in, last) << ms;
        EXPECT_FLOAT_EQ(ClockBlockOpacity(60000 - ms), in) << ms;
        last = in;
    }
}

} // namespace
