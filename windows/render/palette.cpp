// palette.cpp - palette colours and the linear map onto them (see palette.h).
#include "palette.h"

#include "core/settings.h"

namespace {

struct Rgb {
    double r, g, b;
};

constexpr float kPaletteTrails[GF_PALETTE_COUNT][3] = {
    {0.1f, 1.0f, 0.26f},  // Green: the core's own trail colour
    {1.0f, 0.6f, 0.08f},  // Amber
    {0.15f, 0.55f, 1.0f}, // Blue
    {1.0f, 0.14f, 0.1f},  // Red
    {0.86f, 0.9f, 1.0f},  // White, a touch cool so the heads still stand out
    {0.0f, 0.0f, 0.0f},   // Custom: from customColor
};

Rgb Cross(const Rgb& a, const Rgb& b)
{
    return {a.g * b.b - a.b * b.g, a.b * b.r - a.r * b.b, a.r * b.g - a.g * b.r};
}

double Dot(const Rgb& a, const Rgb& b) { return a.r * b.r + a.g * b.g + a.b * b.b; }

Rgb FromFloats(const float c[3]) { return {c[0], c[1], c[2]}; }

} // namespace

void PaletteTrailColour(int32_t palette, int32_t customColor, float rgb[3])
{
    if (palette < 0 || palette >= GF_PALETTE_COUNT)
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

// M maps the core's trail colour T onto the palette's trail T', the core's head H onto the head
// H', and T x H (a colour the core never makes) onto black. With B = [T H TxH] as columns,
// M = [T' H' 0] B^-1, and the rows of B^-1 are (H x N, N x T, T x H) / det with N = T x H.
PaletteParams MakePaletteParams(int32_t palette, int32_t customColor)
{
    PaletteParams params = {};
    params.rowR[0] = params.rowG[1] = params.rowB[2] = 1.0f; // identity, unused while off
    if (palette < 0 || palette >= GF_PALETTE_COUNT || palette == GF_PALETTE_GREEN)
        return params;

    float trail[3];
    PaletteTrailColour(palette, customColor, trail);
    float head[3];
    for (int i = 0; i < 3; ++i)
        head[i] = trail[i] + (1.0f - trail[i]) * kHeadWhiteness;

    const Rgb t = FromFloats(kCoreTrailColour);
    const Rgb h = FromFloats(kCoreHeadColour);
    const Rgb n = Cross(t, h);
    const double det = Dot(t, Cross(h, n));
    const Rgb inverseRows[3] = {Cross(h, n), Cross(n, t), n}; // each still to be divided by det

    float* rows[3] = {params.rowR, params.rowG, params.rowB};
    for (int out = 0; out < 3; ++out) {
        // Row `out` of M: trail[out] * row 0 of B^-1 + head[out] * row 1 (+ 0 * row 2).
        const Rgb row = {(trail[out] * inverseRows[0].r + head[out] * inverseRows[1].r) / det,
                         (trail[out] * inverseRows[0].g + head[out] * inverseRows[1].g) / det,
                         (trail[out] * inverseRows[0].b + head[out] * inverseRows[1].b) / det};
        rows[out][0] = static_cast<float>(row.r);
        rows[out][1] = static_cast<float>(row.g);
        rows[out][2] = static_cast<float>(row.b);
        rows[out][3] = 0.0f;
    }
    params.enabled = 1.0f;
    return params;
}

void ApplyPalette(const PaletteParams& params, const float in[3], float out[3])
{
    if (!(params.enabled > 0.5f)) {
        for (int i = 0; i < 3; ++i)
            out[i] = in[i];
        return;
    }
    const float* rows[3] = {params.rowR, params.rowG, params.rowB};
    for (int i = 0; i < 3; ++i)
        out[i] = rows[i][0] * in[0] + rows[i][1] * in[1] + rows[i][2] * in[2];
}
