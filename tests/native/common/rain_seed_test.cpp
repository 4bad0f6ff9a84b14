// rain_seed_test.cpp - the seeds of the looping modes' rains: never the core's default, different
// for every window of a run and for every counter reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "common/rain_seed.h"

namespace {

TEST(RainSeed, WindowsOfOneReadingAndReadingsOfOneWindowAllDiffer)
{
    std::set<uint64_t> seen;
    // Counter readings a tick apart, as two quick starts would read; eight windows each.
    for (uint64_t counter : {0ull, 1ull, 2ull, 123456789ull, 123456790ull, ~0ull}) {
        for (uint32_t index = 0; index < 8; ++index) {
            const uint64_t seed = MixRainSeed(counter, index);
            EXPECT_NE(seed, 0u) << counter << " " << index;
            seen.insert(seed);
        }
    }
    EXPECT_EQ(seen.size(), 6u * 8u);
}

// The mix scrambles counter + (index + 1) * 0x9E3779B97F4A7C15, and the scramble keeps 0 as 0: for
// each window one reading mixes to 0, which the core would take for its own default seed.
TEST(RainSeed, IsNeverZeroEvenForTheReadingThatMixesToZero)
{
    constexpr uint64_t kIndexStep = 0x9E3779B97F4A7C15ull;
    for (uint32_t index : {0u, 1u, 7u}) {
        const uint64_t reading = 0 - (uint64_t{index} + 1) * kIndexStep;
        EXPECT_NE(MixRainSeed(reading, index), 0u) << "window " << index;
    }
}

TEST(RainSeed, NearbyReadingsGiveUnrelatedSeeds)
{
    // A counter step of one changes about half the seed's bits, not only the low ones.
    const uint64_t a = MixRainSeed(1000, 0);
    const uint64_t b = MixRainSeed(1001, 0);
    const int changed = __builtin_popcountll(a ^ b);
    EXPECT_GT(changed, 16);
    EXPECT_LT(changed, 48);
}

} // namespace
