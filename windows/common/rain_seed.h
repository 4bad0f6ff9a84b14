// rain_seed.h - the seed of each renderer's rain in the looping modes.
//
// Every window's rain must differ from every other window's and from the last run's, or identical
// monitors show one picture mirrored. MixRainSeed (pure) spreads a counter reading and the
// window's index over 64 bits and never returns 0 (which the core reads as "its default seed").
// NewRainSeed reads the performance counter and mixes it with the index. The screenshot run keeps
// seed 0 so that its picture stays the same from run to run.
#pragma once

#include <cstdint>

uint64_t MixRainSeed(uint64_t counter, uint32_t index);

// Windows side (rain_seed_counter.cpp): MixRainSeed over the performance counter and the process id.
uint64_t NewRainSeed(uint32_t index);
