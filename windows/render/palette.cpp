// palette.cpp - the trail and head colour of each palette (see palette.h).
#include "palette.h"

#include "core/gfcore.h"
#include "core/settings.h"

namespace {

constexpr float kGreenTrail[3] = GF_DEFAULT_TRAIL_COLOUR;
constexpr float kGreenHead[3] = GF_DEFAULT_HEAD_COLOUR;

constexpr float kPaletteTrails[GF_PALETTE_COUNT][3] = {
    {kGreenTrail[0], kGreenTrail[1], kGreenTrail[2]},
    {1.0f, 0.6f, 0.08f},  // Amber
    {0.15f, 0.55f, 1.0f}, // Blue
    {1.0f, 0.14f, 0.1f},  // Red
    {0.86f, 0.9f, 1.0f},  // White, a touch cool so the heads still stand out
    {0.0f, 0.0f, 0.0f},   // Custom: from customColor
};

bool IsGreen(int32_t palette)
{
    return palette < 0 || palette >= GF_PALETTE_COUNT || palette == GF_PALETTE_GREEN;
}

} // namespace

void PaletteTrailColour(int32_t palette, int32_t customColor, float rgb[3])
{
    if (IsGreen(palette))
        palette = GF_PALETTE_GREEN;
    if (palette != GF_PALETTE_CUSTOM) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = kPaletteTrails[palette][i];
        return;
    }
    const uint32_t colour = static_cast<uint32_t>(customColor);
    const float channels[3] = {static_cast<float>((colour >> 16) & 0xFF),
                               static_cast<float>((colour >> 8) & 0xFF),
                               static_cast<float>(colour & 0xFF)};
    float largest = channels[0];
    for (float c : channels)
        largest = c > largest ? c : largest;
    for (int i = 0; i < 3; ++i)
        rgb[i] = largest > 0.0f ? channels[i] / largest : 1.0f;
}

void PaletteHeadColour(int32_t palette, int32_t customColor, float rgb[3])
{
    if (IsGreen(palette)) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = kGreenHead[i];
        return;
    }
    PaletteTrailColour(palette, customColor, rgb);
    for (int i = 0; i < 3; ++i)
        rgb[i] = rgb[i] + (1.0f - rgb[i]) * kHeadWhiteness;
}
