// rain_seed.cpp - seeds for the rain (see rain_seed.h).
#include "rain_seed.h"

namespace {

// A 64-bit finaliser (the splitmix64 one): every input bit reaches every output bit, so counter
// readings a few ticks apart give unrelated seeds.
uint64_t Scramble(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

} // namespace

uint64_t MixRainSeed(uint64_t counter, uint32_t index)
{
    // The index steps by an odd constant, so windows of one reading never share an input.
    const uint64_t seed = Scramble(counter + (uint64_t{index} + 1) * 0x9E3779B97F4A7C15ull);
    return seed != 0 ? seed : 1;
}
