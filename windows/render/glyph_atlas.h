// glyph_atlas.h - the glyphs of one glyph set, rasterised once (mirrored) with Direct2D and
// DirectWrite into a single-channel texture laid out as a grid of square cells; glyph k is cell k,
// counted row by row from the top-left. The texture has a full mip chain and one shader view, both
// bound to the device they were made on, and so is the buffer of each cell's ink rectangles read
// back from that device's levels; the rest describes the glyphs and outlives a device.
// The coverage is drawn once per process and glyph set and uploaded to each device that asks.
#pragma once

#include <d3d11.h>
#include <dwrite_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "glyph_ink.h"
#include "glyph_list.h"

// The cells of a renderer's atlas: 72 pixels square, 16 to a row.
constexpr int32_t kAtlasCellSize = 72;
constexpr int32_t kAtlasColumns = 16;

struct GlyphAtlas {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> view;
    // Each cell's ink rectangles (glyph_ink.h), measured from this device's mip levels, as a
    // structured buffer of float4 for the glyph pass's vertex shader; null until MeasureInk, or when
    // they could not be read, and the quads then cover whole cells.
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> inkView;
    std::vector<InkRect> ink;
    bool inkMeasured = false; // MeasureInk has run for this texture
    int32_t cellSize = kAtlasCellSize; // pixels
    int32_t cols = 16;
    int32_t rows = 1;
    int32_t glyphCount = 1; // the cells the rain may use
    int32_t encoding = -1;  // the encoding it was built for; -1 = never built
    GlyphList glyphs;       // the glyphs it holds, by cell
    GlyphList asked;        // the glyphs it was asked for (those no font can draw are left out)

    // Builds the atlas of `glyphs` (the glyphs of `encoding`) with `cellSize`-pixel cells in
    // `columns` columns. A custom set's characters that the glyph font lacks are drawn with
    // `fallback` (null: the system's font fallback); those that neither can draw are left out with
    // one log line (glyph_fonts.h), and when none is left the atlas holds the Matrix set. With the
    // system's fallback, the coverage of the glyphs and grid drawn last in the process is uploaded
    // as it is, not drawn again (the font line is logged either way). On
    // success replaces the whole atlas and returns true; on failure logs the cause and leaves it
    // unchanged.
    bool Build(ID3D11Device* device, ID3D11DeviceContext* ctx, int32_t encoding, const GlyphList& glyphs,
               int32_t cellSize, int32_t columns, IDWriteFontFallback* fallback = nullptr);
    // Builds the atlas a renderer draws the glyph set of `settings` with (72-pixel cells, 16 to a
    // row); a custom set first gets its log line (what cleaning dropped, or that nothing was usable).
    bool BuildFor(ID3D11Device* device, ID3D11DeviceContext* ctx, const Settings& settings);
    // Measures the ink rectangles from this device's levels the first time it is asked after a build
    // (reading the levels back costs a window's start about a tenth of a second under Wine, so only
    // a picture that cuts its quads to the ink asks). False when there are none: whole cells.
    bool MeasureInk(ID3D11Device* device, ID3D11DeviceContext* ctx);
    // The cells' size in texels when the quads can be cut to the ink rectangles, else 0.
    int32_t InkCellTexels() const { return inkView ? cellSize : 0; }
    // Lets go of the texture, its view and the ink rectangles' view (their device is lost); what
    // they held stays described.
    void ReleaseTexture();
};

// How many times this process has drawn glyph coverage with Direct2D (the atlas builds that found
// no kept coverage).
int32_t GlyphCoverageDraws();
// Lets go of the kept coverage, so that the next build draws (tests that take Direct2D or
// DirectWrite away).
void ForgetGlyphCoverageForTests();
