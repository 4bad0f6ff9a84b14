/* gfsine.c - correctly rounded single-precision sine from plain IEEE double arithmetic.
 *
 * Method. x is reduced by the nearest multiple k of pi: r = x - k*pi with |r| <= pi/2, and
 * sin x = (-1)^k sin r. Pi is split into pieces short enough that k times the first two is exact,
 * so r keeps nearly full double precision even when x lies very close to a multiple of pi. sin r
 * comes from its Taylor series up to r^23, whose truncation error on |r| <= pi/2 is far below a
 * double's rounding.
 *
 * That double estimate is within about 2^-50 (relative) of the sine, so rounding it to float is
 * right unless the sine lies that close to the midpoint between two floats. Such arguments (a few
 * in ten million) are recognised by rounding the estimate widened by a safe error margin: when the
 * two ends round differently, the sine is recomputed in double-double arithmetic (about 100 bits)
 * and rounded once. Every operation is an IEEE double operation in a fixed order (the core is built
 * without fused multiply-add), so every build returns the same bits. */
#include "gfsine.h"

#include <string.h>

/* Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer. */
static const double kRoundShift = 0x1.8p52;
static const double kInvPi = 0x1.45f306dc9c883p-2;

/* pi = kPi1 + kPi2 + kPi3 + kPi4 to about 175 bits. kPi1 and kPi2 have 33 significant bits, so
 * k * kPi1 and k * kPi2 are exact for |k| < 2^20. */
static const double kPi1 = 0x1.921fb544p+1;
static const double kPi2 = 0x1.0b4611a6p-33;
static const double kPi3 = 0x1.3198a2e037073p-68;
static const double kPi4 = 0x1.129024e088a68p-122;

/* Taylor coefficients (-1)^n / (2n+1)!, n = 1..11, correctly rounded. */
static const double kS3 = -0x1.5555555555555p-3;
static const double kS5 = 0x1.1111111111111p-7;
static const double kS7 = -0x1.a01a01a01a01ap-13;
static const double kS9 = 0x1.71de3a556c734p-19;
static const double kS11 = -0x1.ae64567f544e4p-26;
static const double kS13 = 0x1.6124613a86d09p-33;
static const double kS15 = -0x1.ae7f3e733b81fp-41;
static const double kS17 = 0x1.952c77030ad4ap-49;
static const double kS19 = -0x1.2f49b46814157p-57;
static const double kS21 = 0x1.71b8ef6dcf572p-66;
static const double kS23 = -0x1.761b41316381ap-75;

/* Relative error margin of the double estimate: eight times its worst case. */
static const double kEstimateMargin = 0x1p-47;

/* ---- fast path: one double estimate, branch-free so that loops over it vectorise ---- */

static inline double nearest_integer(double v)
{
    return (v + kRoundShift) - kRoundShift;
}

static inline double sine_estimate(double x)
{
    const double k = nearest_integer(x * kInvPi);
    const double kIsOdd = k - 2.0 * nearest_integer(k * 0.5); /* -1, 0 or 1 */
    const double r = ((x - k * kPi1) - k * kPi2) - k * kPi3;
    const double z = r * r;
    double p = kS23;
    p = p * z + kS21;
    p = p * z + kS19;
    p = p * z + kS17;
    p = p * z + kS15;
    p = p * z + kS13;
    p = p * z + kS11;
    p = p * z + kS9;
    p = p * z + kS7;
    p = p * z + kS5;
    p = p * z + kS3;
    const double sinR = r + (r * z) * p;
    return sinR * (1.0 - 2.0 * (kIsOdd * kIsOdd));
}

/* 1 when the float nearest to the sine may differ from the float nearest to the estimate y. */
static inline int32_t rounding_is_unsure(double y)
{
    const double margin = y * kEstimateMargin;
    return (float)(y - margin) != (float)(y + margin);
}

/* The estimate turns -0 into +0; the sine of a zero is that zero. Only a zero has a zero sine
 * among floats, so the estimate is exact everywhere else. Compared as bits, which vectorises. */
static inline float keep_zero_sign(float x, float estimate)
{
    uint32_t xBits, eBits;
    memcpy(&xBits, &x, sizeof xBits);
    memcpy(&eBits, &estimate, sizeof eBits);
    const uint32_t zeroMask = 0u - (uint32_t)((xBits & 0x7fffffffu) == 0);
    const uint32_t bits = (eBits & ~zeroMask) | (xBits & zeroMask);
    float result;
    memcpy(&result, &bits, sizeof result);
    return result;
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
    return rounding_is_unsure(y) ? sine_careful((double)x) : keep_zero_sign(x, (float)y);
}

void gf_sinf_batch(const float* restrict x, float* restrict out, int32_t n)
{
    int32_t unsure = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double y = sine_estimate((double)x[i]);
        out[i] = keep_zero_sign(x[i], (float)y);
        unsure |= rounding_is_unsure(y);
    }
    if (!unsure)
        return;
    for (int32_t i = 0; i < n; ++i) {
        if (rounding_is_unsure(sine_estimate((double)x[i])))
            out[i] = sine_careful((double)x[i]);
    }
}
