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
    if (clock->wide >= GF_CLOCK_EXACT_LIMIT && period > 0.0) {
        const double unfolded = clock->wide;
        clock->wide -= floor(unfolded / period) * period;
        /* After a step of years the product above is off by more than a period (even negative,
         * which would never fold again); fmod is exact. */
        if (!(clock->wide > -period && clock->wide < 2.0 * period))
            clock->wide = fmod(unfolded, period);
    }
    clock->seconds = (float)clock->wide;
    return clock->seconds;
}
