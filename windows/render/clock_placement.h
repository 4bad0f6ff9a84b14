// clock_placement.h - where the clock block stands in a picture and how strongly it shows at a
// moment, against burn-in: every minute the block stands somewhere new, well away from where it
// stood the minute before and from the edges, and it fades out just before the minute and in
// just after it, so that it never jumps.
//
// Each window has its own sequence of places, from its rain seed: two saver windows never move
// in step. The places of one window run through a two-dimensional low-discrepancy sequence (the
// additive recurrence of the plastic number), so over an hour they spread evenly over the room
// the block has, and from one minute to the next the block moves at least a fifth of that room
// across and two fifths of it up or down.
//
// Pure: no Windows header, so it is tested natively.
#pragma once

#include <cstdint>

// A rectangle of a picture in pixels, right and bottom exclusive.
struct BlockArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

// The block's top-left corner in the picture, in pixels.
struct BlockPlace {
    int32_t x = 0, y = 0;
};

// The share of the area's width (on each side) and height (above and below) that the block keeps
// clear of its edges.
constexpr double kClockMarginAcross = 0.06;
constexpr double kClockMarginDown = 0.08;

// How long the block takes to fade out before the minute and in after it.
constexpr int32_t kClockFadeMs = 600;

// The minutes from 1970-01-01 00:00 to the given date and time of the proleptic Gregorian
// calendar (negative before it). Month 1 to 12, day 1 to 31; the fields are taken as they are.
int64_t MinuteIndexOf(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);

// The part of a width x height picture that the block may use: `given` clipped to the picture,
// or the whole picture when `given` is empty or lies outside it.
BlockArea ClockAreaIn(uint32_t width, uint32_t height, const BlockArea& given);

// Where a blockWidth x blockHeight block stands during `minute` in a window with rain seed `seed`:
// inside `area` less its margins when it fits there (on each axis by itself), centred in `area`
// on an axis where it does not.
BlockPlace PlaceClockBlock(int64_t minute, uint64_t seed, int32_t blockWidth, int32_t blockHeight,
                           const BlockArea& area);

// How strongly the block shows `millisecondsIntoMinute` after the minute began: 0 at the minute,
// rising smoothly to 1 over kClockFadeMs, and falling back to 0 over the last kClockFadeMs.
// Values outside 0 .. 59,999 (a leap second) give 0.
float ClockBlockOpacity(int32_t millisecondsIntoMinute);
