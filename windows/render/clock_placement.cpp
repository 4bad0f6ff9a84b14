// clock_placement.cpp - the clock block's places and fade (see clock_placement.h).
#include "clock_placement.h"

#include <cmath>

namespace {

// 1 / p and 1 / p^2 for the plastic number p, the real root of x^3 = x + 1: the steps of the
// two-dimensional additive recurrence that spreads points most evenly.
constexpr double kStepAcross = 0.75487766624669276005;
constexpr double kStepDown = 0.56984029099805326591;

constexpr int32_t kMillisecondsPerMinute = 60000;

double Fraction(double value) { return value - std::floor(value); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, counted by eras of 400
// years (146,097 days), which begin on 1 March so that a leap day ends its year.
int64_t DaysFromEpoch(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A 64-bit mix of the seed (the finaliser of splitmix64), so that neighbouring seeds start far apart.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The block's start on one axis: in the margin-free room when it fits, else centred.
int32_t PlaceOnAxis(double position, int32_t start, int32_t length, int32_t block, double marginShare)
{
    const int32_t margin = static_cast<int32_t>(std::lround(length * marginShare));
    const int32_t room = length - 2 * margin - block;
    if (room < 0)
        return start + (length - block) / 2;
    return start + margin + static_cast<int32_t>(std::floor(position * (room + 1)));
}

} // namespace

int64_t MinuteIndexOf(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute)
{
    return DaysFromEpoch(year, month, day) * 1440 + int64_t{hour} * 60 + minute;
}

BlockArea ClockAreaIn(uint32_t width, uint32_t height, const BlockArea& given)
{
    const BlockArea whole = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    BlockArea area = given;
    area.left = area.left < 0 ? 0 : area.left;
    area.top = area.top < 0 ? 0 : area.top;
    area.right = area.right > whole.right ? whole.right : area.right;
    area.bottom = area.bottom > whole.bottom ? whole.bottom : area.bottom;
    return area.Empty() ? whole : area;
}

BlockPlace PlaceClockBlock(int64_t minute, uint64_t seed, int32_t blockWidth, int32_t blockHeight,
                           const BlockArea& area)
{
    const uint64_t mixed = Mix(seed);
    const double startAcross = static_cast<double>(mixed >> 32) / 4294967296.0;
    const double startDown = static_cast<double>(mixed & 0xFFFFFFFFull) / 4294967296.0;
    const double k = static_cast<double>(minute);
    BlockPlace place;
    place.x = PlaceOnAxis(Fraction(startAcross + k * kStepAcross), area.left, area.Width(), blockWidth,
                          kClockMarginAcross);
    place.y = PlaceOnAxis(Fraction(startDown + k * kStepDown), area.top, area.Height(), blockHeight,
                          kClockMarginDown);
    return place;
}

float ClockBlockOpacity(int32_t millisecondsIntoMinute)
{
    if (millisecondsIntoMinute < 0 || millisecondsIntoMinute >= kMillisecondsPerMinute)
        return 0.0f;
    const int32_t nearest = millisecondsIntoMinute < kMillisecondsPerMinute - millisecondsIntoMinute
                                ? millisecondsIntoMinute
                                : kMillisecondsPerMinute - millisecondsIntoMinute;
    if (nearest >= kClockFadeMs)
        return 1.0f;
    const float t = static_cast<float>(nearest) / static_cast<float>(kClockFadeMs);
    return t * t * (3.0f - 2.0f * t);
}
