// core_sine_test.cpp - the core's sine: the correctly rounded single-precision sine, from the scalar
// and the batch entry alike, over the argument range the fill produces and beyond.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_test_support.h"
#include "gfsine.h"

namespace {

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float FromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Distance in units in the last place, across zero too.
int64_t UlpDistance(float a, float b)
{
    auto ordered = [](float f) {
        const int64_t b = Bits(f) & 0x7fffffffu;
        return (Bits(f) & 0x80000000u) ? -b : b;
    };
    return std::llabs(ordered(a) - ordered(b));
}

// Arguments whose sine lies so close to the midpoint between two floats that the C library's
// double sine rounds onto the midpoint and the cast to float then goes the wrong way. The expected
// values were rounded once from the sine evaluated with 300-bit arithmetic. An exhaustive run over
// every float with |x| <= 16384 found no other difference from (float)sin((double)x).
struct HardCase {
    float x, correctlyRounded;
};
const HardCase kDoubleRoundingCases[] = {
    {0x1.33333p+13f, -0x1.63f4bap-2f},
    {-0x1.33333p+13f, 0x1.63f4bap-2f},
};

float Reference(float x)
{
    for (const HardCase& c : kDoubleRoundingCases)
        if (Bits(c.x) == Bits(x))
            return c.correctlyRounded;
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

// A broad sample: an even stride through every float of the verified range, the floats around
// multiples of pi (where the reduction cancels most), and dense random arguments in the range the
// fill uses (a clock below 4096 s gives arguments in about [-9831, 25]).
std::vector<float> Sample()
{
    std::vector<float> xs;
    const uint32_t limit = Bits(GF_SINE_EXACT_RANGE);
    for (uint32_t b = 0; b <= limit; b += 997) {
        xs.push_back(FromBits(b));
        xs.push_back(FromBits(b | 0x80000000u));
    }
    for (int k = 1; k <= 5215; ++k) {
        const uint32_t centre = Bits(static_cast<float>(k * 3.141592653589793));
        for (uint32_t d = 0; d < 9; ++d) {
            xs.push_back(FromBits(centre - 4 + d));
            xs.push_back(-FromBits(centre - 4 + d));
        }
    }
    ReferenceRandom random(0x9E3779B97F4A7C15ull);
    for (int i = 0; i < 1000000; ++i)
        xs.push_back(static_cast<float>(static_cast<double>(random.Next() >> 11) * 0x1p-53 * 9856.0 - 9831.0));
    for (const HardCase& c : kDoubleRoundingCases)
        xs.push_back(c.x);
    return xs;
}

TEST(Sine, IsCorrectlyRoundedOverALargeSample)
{
    int64_t failures = 0;
    for (float x : Sample()) {
        const float got = gf_sinf(x);
        if (Bits(got) != Bits(Reference(x)) && ++failures <= 10)
            ADD_FAILURE() << std::hexfloat << "sin(" << x << ") = " << got << ", expected " << Reference(x);
    }
    EXPECT_EQ(failures, 0);
}

TEST(Sine, BatchEqualsScalarForEveryLength)
{
    // Both the batch (which may run a processor-specific variant) and the baseline batch, in runs
    // of every length from 0 to 40, so that every tail of the vectorised loops is used.
    const std::vector<float> xs = Sample();
    for (auto batch : {gf_sinf_batch, gf_sinf_batch_baseline}) {
        std::vector<float> out(xs.size());
        size_t at = 0;
        for (int32_t n = 0; at + static_cast<size_t>(n) <= xs.size(); n = (n + 1) % 41) {
            batch(xs.data() + at, out.data() + at, n);
            at += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < at; ++i)
            ASSERT_EQ(Bits(out[i]), Bits(gf_sinf(xs[i]))) << std::hexfloat << xs[i];
    }
}

TEST(Sine, ArgumentsNeedingTheCarefulPath)
{
    // The double estimate cannot settle the rounding for these; all come from the fill's range.
    const HardCase cases[] = {
        {-0x1.0d67a4p+0f, -0x1.bcb8aap-1f},
        {-0x1.a88a5p+6f, 0x1.41934ep-1f},
        {-0x1.c716dcp+12f, 0x1.6930f2p-1f},
        {0x1.33333p+13f, -0x1.63f4bap-2f},
        {-0x1.33333p+13f, 0x1.63f4bap-2f},
    };
    for (const HardCase& c : cases) {
        EXPECT_EQ(Bits(gf_sinf(c.x)), Bits(c.correctlyRounded)) << std::hexfloat << c.x;
        const float in[5] = {1.0f, c.x, 2.0f, 3.0f, 4.0f};
        for (auto batch : {gf_sinf_batch, gf_sinf_batch_baseline}) {
            float out[5];
            batch(in, out, 5);
            EXPECT_EQ(Bits(out[1]), Bits(c.correctlyRounded)) << std::hexfloat << c.x;
        }
    }
}

TEST(Sine, WithinOneUlpOfTheLibrarySinf)
{
    for (float x : Sample())
        ASSERT_LE(UlpDistance(gf_sinf(x), std::sin(x)), 1) << std::hexfloat << x;
}

// Every float of the verified range, about 2.4 billion, against the same reference (about a minute).
// Run with --gtest_also_run_disabled_tests --gtest_filter=Sine.DISABLED_*.
TEST(Sine, DISABLED_ExhaustiveOverTheVerifiedRange)
{
    const uint32_t limit = Bits(GF_SINE_EXACT_RANGE);
    const uint32_t chunk = 4096;
    std::vector<float> in(chunk), out(chunk), baseline(chunk);
    int64_t failures = 0;
    for (uint32_t sign : {0u, 0x80000000u}) {
        for (uint64_t start = 0; start <= limit; start += chunk) {
            int32_t n = 0;
            for (uint64_t b = start; b < start + chunk && b <= limit; ++b)
                in[static_cast<size_t>(n++)] = FromBits(static_cast<uint32_t>(b) | sign);
            gf_sinf_batch(in.data(), out.data(), n);
            gf_sinf_batch_baseline(in.data(), baseline.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                const float x = in[static_cast<size_t>(i)];
                const uint32_t got = Bits(out[static_cast<size_t>(i)]);
                if ((got != Bits(Reference(x)) || got != Bits(baseline[static_cast<size_t>(i)])) && ++failures <= 10)
                    ADD_FAILURE() << std::hexfloat << "sin(" << x << ") = " << out[static_cast<size_t>(i)];
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(Sine, SpecialValues)
{
    EXPECT_EQ(Bits(gf_sinf(0.0f)), Bits(0.0f));
    EXPECT_EQ(Bits(gf_sinf(-0.0f)), Bits(-0.0f));
    EXPECT_EQ(gf_sinf(0x1p-140f), 0x1p-140f); // subnormal: sin x = x
    EXPECT_EQ(gf_sinf(1e-5f), 1e-5f);
    EXPECT_TRUE(std::isnan(gf_sinf(NAN)));
    EXPECT_TRUE(std::isnan(gf_sinf(INFINITY)));
}

} // namespace
