// renderer_probe.h - a Renderer read and driven through its public operations, as the tests need
// it: the rain's current records (FillRainRecords, as the next frame draws them), the headless
// picture (ReadPicture, as the screenshot saves it), and the rain run on without drawing
// (AdvanceRain), to reach a full screen quickly.
#pragma once

#include <algorithm>
#include <vector>

#include "render/renderer.h"

inline std::vector<GFGlyphInstance> RainRecords(const Renderer& r)
{
    std::vector<GFGlyphInstance> records(static_cast<size_t>(std::max(r.Statistics().glyphBound, 1)));
    records.resize(static_cast<size_t>(r.FillRainRecords(records.data(), static_cast<int32_t>(records.size()))));
    return records;
}

// The headless picture, BGRA, rows from the top, width * 4 bytes apart; empty when there is none.
inline std::vector<uint8_t> Pixels(Renderer& r)
{
    std::vector<uint8_t> pixels;
    if (!r.ReadPicture(pixels))
        return {};
    return pixels;
}

inline void StepRain(Renderer& r, int steps, float dt)
{
    for (int n = 0; n < steps; ++n)
        r.AdvanceRain(dt);
}
