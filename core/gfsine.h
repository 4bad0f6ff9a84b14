/* gfsine.h - the core's own single-precision sine, identical on every build.
 *
 * The C libraries of the two builds return different sinf results in the last bit, which would make
 * the brightness of the rain differ between them. These functions return the correctly rounded
 * sine, the float nearest to the exact sine of x, using nothing but IEEE double arithmetic, so
 * every compiler and C library gives the same bits.
 *
 * Verified correctly rounded for |x| <= 16384, which covers every wave argument the fill produces
 * (its clock stays below 4096 s). Larger arguments still give the same bits everywhere, and stay
 * accurate to about 2^20, but are not covered by the exhaustive check. */
#ifndef GLIMMERFALL_GFSINE_H
#define GLIMMERFALL_GFSINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Arguments up to this magnitude are checked to give the correctly rounded sine. */
#define GF_SINE_EXACT_RANGE 16384.0f

float gf_sinf(float x);

/* out[i] = gf_sinf(x[i]) for i in [0, n); written to vectorise, and on processors with AVX2 run
 * four lanes wide, with the same results. x and out must not overlap. */
void gf_sinf_batch(const float* x, float* out, int32_t n);

/* The same without the processor-specific variants that gf_sinf_batch may pick; for tests that
 * prove them identical. */
void gf_sinf_batch_baseline(const float* x, float* out, int32_t n);

#ifdef __cplusplus
}
#endif

#endif /* GLIMMERFALL_GFSINE_H */
