/* gfsine.c - correctly rounded single-precision sine from plain IEEE double arithmetic.
 *
 * Method. x is reduced by the nearest multiple k of pi: r = x - k*pi with |r| <= pi/2, and
 * sin x = (-1)^k sin r. Pi is split into pieces short enough that k times the first two is exact,
 * so r keeps nearly full double precision even when x lies very close to a multiple of pi. sin r
 * comes from a polynomial fitted on |r| <= pi/2.
 *
 * That double estimate is within 2^-49 (relative) of the sine, so rounding it to float is right
 * unless the sine lies that close to the midpoint between two floats. Such arguments (a few in a
 * hundred million) are recognised from the bits that the rounding drops, and their sine is
 * recomputed in double-double arithmetic (about 100 bits) and rounded once. Every operation is an
 * IEEE operation in a fixed order (the core is built without fused multiply-add), so every build
 * returns the same bits; an exhaustive test checks every float with |x| <= 16384. */
#include "gfsine.h"

#include <string.h>

/* GCC on x86-64 (both builds) can also compile the batch loop for AVX2 and pick it at run time. */
#if defined(__GNUC__) && defined(__x86_64__)
#define GF_SINE_AVX2 1
#define GF_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GF_SINE_AVX2 0
#define GF_ALWAYS_INLINE inline
#endif

/* Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer. */
static const double kRoundShift = 0x1.8p52;
static const double kInvPi = 0x1.45f306dc9c883p-2;

/* pi = kPi1 + kPi2 + kPi3 + kPi4 to about 175 bits. kPi1 and kPi2 have 33 significant bits, so
 * k * kPi1 and k * kPi2 are exact for |k| < 2^20. */
static const double kPi1 = 0x1.921fb544p+1;
static const double kPi2 = 0x1.0b4611a6p-33;
static const double kPi3 = 0x1.3198a2e037073p-68;
static const double kPi4 = 0x1.129024e088a68p-122;

/* sin r = r * (1 + z * P(z)) with z = r^2: P is a degree-6 fit to (sin(r)/r - 1)/z on
 * |r| <= pi/2 (Chebyshev interpolation, relative error of the sine 2^-50). */
static const double kP0 = -0x1.555555555554fp-3;
static const double kP1 = 0x1.1111111110067p-7;
static const double kP2 = -0x1.a01a019e69965p-13;
static const double kP3 = 0x1.71de394e5888bp-19;
static const double kP4 = -0x1.ae63bdfa84f8fp-26;
static const double kP5 = 0x1.60f6f0d66d9e1p-33;
static const double kP6 = -0x1.a10952867180ap-41;

/* The estimate is within 2^-49 of the sine (relative), that is within 16 units of its last place.
 * Its rounding to float is settled unless the 29 bits that the rounding drops lie within this many
 * units of their midpoint. */
#define ROUNDING_MARGIN_ULPS 64u

/* ---- fast path: one double estimate, branch-free so that loops over it vectorise ---- */

static GF_ALWAYS_INLINE uint64_t double_bits(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

static GF_ALWAYS_INLINE double bits_double(uint64_t bits)
{
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

static inline double nearest_integer(double v)
{
    return (v + kRoundShift) - kRoundShift;
}

static GF_ALWAYS_INLINE double sine_estimate(double x)
{
    /* k = nearest integer to x / pi; the last bit of `shifted` is its parity. */
    const double shifted = x * kInvPi + kRoundShift;
    const double k = shifted - kRoundShift;
    const uint64_t signOfK = double_bits(shifted) << 63; /* sin(r + k pi) = (-1)^k sin r */

    const double r = ((x - k * kPi1) - k * kPi2) - k * kPi3;
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    /* Estrin's scheme: short dependency chains, so neighbouring lanes and iterations overlap. */
    const double p = ((kP0 + kP1 * z) + (kP2 + kP3 * z) * z2) + ((kP4 + kP5 * z) + kP6 * z2) * z4;
    const double sinR = r * (1.0 + z * p); /* a product keeps the sign of a zero r */
    return bits_double(double_bits(sinR) ^ signOfK);
}

/* 1 when the float nearest to the sine may differ from the float nearest to the estimate y. */
static GF_ALWAYS_INLINE int32_t rounding_is_unsure(double y)
{
    const uint32_t dropped = (uint32_t)double_bits(y) & 0x1FFFFFFFu;
    return dropped - (0x10000000u - ROUNDING_MARGIN_ULPS) <= 2u * ROUNDING_MARGIN_ULPS;
}

/* ---- careful path: double-double arithmetic, for the rare arguments the estimate cannot settle ---- */

typedef struct DoubleDouble {
    double hi, lo; /* value = hi + lo, |lo| <= half an ulp of hi */
} DoubleDouble;

static DoubleDouble dd_make(double hi, double lo)
{
    DoubleDouble v;
    v.hi = hi;
    v.lo = lo;
    return v;
}

static DoubleDouble dd_negate(DoubleDouble a)
{
    return dd_make(-a.hi, -a.lo);
}

/* a + b exactly, as a rounded sum and its error. */
static DoubleDouble two_sum(double a, double b)
{
    const double s = a + b;
    const double bPart = s - a;
    const double err = (a - (s - bPart)) + (b - bPart);
    return dd_make(s, err);
}

/* Same for |a| >= |b|. */
static DoubleDouble quick_two_sum(double a, double b)
{
    const double s = a + b;
    return dd_make(s, b - (s - a));
}

/* a * b exactly, by splitting both factors into 26-bit halves (no fused multiply-add needed). */
static DoubleDouble two_product(double a, double b)
{
    const double splitter = 134217729.0; /* 2^27 + 1 */
    const double ta = splitter * a, tb = splitter * b;
    const double aHi = ta - (ta - a), aLo = a - aHi;
    const double bHi = tb - (tb - b), bLo = b - bHi;
    const double p = a * b;
    const double err = ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
    return dd_make(p, err);
}

static DoubleDouble dd_add(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble s = two_sum(a.hi, b.hi);
    return quick_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

static DoubleDouble dd_multiply(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble p = two_product(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

static DoubleDouble dd_divide(DoubleDouble a, double d)
{
    const double q = a.hi / d;
    const DoubleDouble back = two_product(q, d);
    const double rest = ((a.hi - back.hi) - back.lo) + a.lo;
    return quick_two_sum(q, rest / d);
}

/* Rounds hi + lo to the nearest float with a single rounding: first to a double with the last bit
 * made sticky (round to odd), which a later rounding to 24 bits cannot misread. */
static float dd_to_float(DoubleDouble v)
{
    double h = v.hi;
    if (v.lo != 0.0) {
        uint64_t bits;
        memcpy(&bits, &h, sizeof bits);
        if ((bits & 1u) == 0) {
            const int awayFromZero = (v.lo > 0.0) == (h > 0.0);
            bits = awayFromZero ? bits + 1u : bits - 1u;
            memcpy(&h, &bits, sizeof h);
        }
    }
    return (float)h;
}

static float sine_careful(double x)
{
    const double k = nearest_integer(x * kInvPi);
    const double kIsOdd = k - 2.0 * nearest_integer(k * 0.5);

    /* r = x - k*pi: the first two products are exact, the third is kept whole. */
    DoubleDouble r = two_sum(x - k * kPi1, -(k * kPi2));
    r = dd_add(r, dd_negate(two_product(k, kPi3)));
    r = dd_add(r, dd_make(-(k * kPi4), 0.0));

    /* Taylor series to r^29, whose next term is below 2^-80 of sin r for |r| <= pi/2. */
    const DoubleDouble z = dd_multiply(r, r);
    DoubleDouble term = r, sum = r;
    for (int n = 1; n <= 14; ++n) {
        term = dd_negate(dd_divide(dd_multiply(term, z), (double)(2 * n * (2 * n + 1))));
        sum = dd_add(sum, term);
    }
    return dd_to_float(kIsOdd != 0.0 ? dd_negate(sum) : sum);
}

/* ---- public functions ---- */

float gf_sinf(float x)
{
    const double y = sine_estimate((double)x);
    return rounding_is_unsure(y) ? sine_careful((double)x) : (float)y;
}

/* Rounds the estimates of x[0..n) into out; returns 1 when any of them needs the careful path. */
static GF_ALWAYS_INLINE int32_t estimate_batch(const float* restrict x, float* restrict out, int32_t n)
{
    int32_t unsure = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double y = sine_estimate((double)x[i]);
        out[i] = (float)y;
        unsure |= rounding_is_unsure(y);
    }
    return unsure;
}

static void settle_unsure(const float* x, float* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (rounding_is_unsure(sine_estimate((double)x[i])))
            out[i] = sine_careful((double)x[i]);
    }
}

static int32_t estimate_batch_baseline(const float* restrict x, float* restrict out, int32_t n)
{
    return estimate_batch(x, out, n);
}

#if GF_SINE_AVX2
/* The same operations on four doubles at a time. AVX2 brings no fused multiply-add, so every
 * result is the same bits as the baseline's. */
__attribute__((target("avx2"))) static int32_t estimate_batch_avx2(const float* restrict x,
                                                                   float* restrict out, int32_t n)
{
    return estimate_batch(x, out, n);
}

static int processor_has_avx2(void)
{
    static int known = -1; /* the answer, once asked */
    if (known < 0) {
        __builtin_cpu_init();
        known = __builtin_cpu_supports("avx2") ? 1 : 0;
    }
    return known;
}
#endif

void gf_sinf_batch_baseline(const float* restrict x, float* restrict out, int32_t n)
{
    if (estimate_batch_baseline(x, out, n))
        settle_unsure(x, out, n);
}

void gf_sinf_batch(const float* restrict x, float* restrict out, int32_t n)
{
#if GF_SINE_AVX2
    if (processor_has_avx2()) {
        if (estimate_batch_avx2(x, out, n))
            settle_unsure(x, out, n);
        return;
    }
#endif
    gf_sinf_batch_baseline(x, out, n);
}
