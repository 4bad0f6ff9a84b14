/* gfrng.h - the simulation's random generator: 64-bit xorshift (13, 7, 17).
 *
 * Every draw advances the state once and derives its value from the new state. The order of draws
 * is part of the rain's identity: the same seed and the same sequence of calls give the same rain. */
#ifndef GLIMMERFALL_GFRNG_H
#define GLIMMERFALL_GFRNG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GF_RNG_DEFAULT_SEED 0x9E3779B97F4A7C15ull

static inline uint64_t gf_rng_next(uint64_t* state)
{
    uint64_t s = *state;
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    *state = s;
    return s;
}

/* Uniform float in [0, 1): the top 24 bits of the new state times 2^-24 (exact in a float). */
static inline float gf_rng_uniform(uint64_t* state)
{
    return (float)(gf_rng_next(state) >> 40) * (1.0f / 16777216.0f);
}

/* Uniform float in [lo, hi): u * (hi - lo) + lo in single precision. */
static inline float gf_rng_range(uint64_t* state, float lo, float hi)
{
    return gf_rng_uniform(state) * (hi - lo) + lo;
}

/* The new state modulo n (n >= 1), as an unsigned 64-bit remainder. */
static inline int32_t gf_rng_below(uint64_t* state, int32_t n)
{
    return (int32_t)(gf_rng_next(state) % (uint64_t)n);
}

#ifdef __cplusplus
}
#endif

#endif /* GLIMMERFALL_GFRNG_H */
