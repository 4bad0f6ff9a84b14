// rain_seed_counter.cpp - a fresh rain seed from the performance counter (see rain_seed.h).
#include <windows.h>

#include "rain_seed.h"

uint64_t NewRainSeed(uint32_t index)
{
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    // The process id separates two runs that read the same counter value (another machine, a
    // coarse counter); the counter separates runs of one process id.
    const uint64_t counter = static_cast<uint64_t>(now.QuadPart) ^
                             (static_cast<uint64_t>(GetCurrentProcessId()) << 40);
    return MixRainSeed(counter, index);
}
