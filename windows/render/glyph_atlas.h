// glyph_atlas.h - the glyphs of one glyph set, rasterised once (mirrored) with Direct2D and
// DirectWrite into a single-channel texture laid out as a grid of square cells; glyph k is cell k,
// counted row by row from the top-left. The texture has a full mip chain and one shader view.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>

struct GlyphAtlas {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> view;
    int32_t cols = 16;
    int32_t rows = 1;
    int32_t glyphCount = 1;
    int32_t encoding = -1; // the encoding it was built for; -1 = never built

    // Builds the atlas of `encoding` with `cellSize`-pixel cells in `columns` columns. On success
    // replaces the whole atlas and returns true; on failure logs the cause and leaves it unchanged.
    bool Build(ID3D11Device* device, ID3D11DeviceContext* ctx, int32_t encoding, int32_t cellSize,
               int32_t columns);
};
