/* gfclock.h - a seconds clock that runs for weeks without losing precision.
 *
 * A 32-bit float summed forever stalls: at 60 steps a second it rounds every step noticeably after
 * about an hour and stops advancing after days. A GFClock sums exactly like a plain float
 * (seconds += dt) until it reaches GF_CLOCK_EXACT_LIMIT seconds (a little over an hour), so short
 * runs are bit-identical to the plain sum. From then on it accumulates in double precision and
 * folds itself back by whole multiples of `period` whenever it reaches the limit again: whatever
 * is periodic in `period` (the wave pattern, the camera tour) keeps moving at the right speed and
 * never jumps. However long the steps it is given, a folded clock stays within two periods of 0. */
#ifndef GLIMMERFALL_GFCLOCK_H
#define GLIMMERFALL_GFCLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GF_CLOCK_EXACT_LIMIT 4096.0f

typedef struct GFClock {
    float seconds;  /* the clock's value, what consumers read */
    int32_t folded; /* 0 while still the plain float sum */
    double wide;    /* the double accumulator once folded */
} GFClock;

void gf_clock_reset(GFClock* clock);
/* Adds dt and returns the new seconds; `period` > 0 is the period of whatever reads the clock. */
float gf_clock_advance(GFClock* clock, float dt, double period);

#ifdef __cplusplus
}
#endif

#endif /* GLIMMERFALL_GFCLOCK_H */
