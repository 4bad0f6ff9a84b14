/* gfclock.c - see gfclock.h. */
#include "gfclock.h"

#include <math.h>

void gf_clock_reset(GFClock* clock)
{
    clock->seconds = 0.0f;
    clock->folded = 0;
    clock->wide = 0.0;
}

float gf_clock_advance(GFClock* clock, float dt, double period)
{
    if (!clock->folded) {
        clock->seconds += dt;
        if (clock->seconds < GF_CLOCK_EXACT_LIMIT)
            return clock->seconds;
        clock->folded = 1;
        clock->wide = clock->seconds;
    } else {
        clock->wide += dt;
    }
    if (clock->wide >= GF_CLOCK_EXACT_LIMIT && period > 0.0)
        clock->wide -= floor(clock->wide / period) * period;
    clock->seconds = (float)clock->wide;
    return clock->seconds;
}
