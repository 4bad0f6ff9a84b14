// uniforms.h - the host's copies of the shader constant blocks (shaders/shaders.hlsl).
//
// Uniforms is one row-major 4x4 matrix followed by twenty scalar floats: 36 consecutive floats,
// 144 bytes, which HLSL packs without gaps, so the record is copied into the constant buffer whole.
// PostParams is the one float4 of the post passes; OutputParams is the output encoding's block.
#pragma once

#include <cstddef>

struct Uniforms {
    float viewProj[16];        // row by row; (p, 1) * viewProj, not transposed
    float camX, camY, camZ;    // eye
    float camRX, camRY, camRZ; // camera right
    float camUX, camUY, camUZ; // camera up
    float glyphHalf;
    float atlasCols;
    float atlasRows;
    float fogDepthWeight;      // 0: fog by distance from the eye, 1: by view depth
    float fogEnabled;
    float fogStartDist;
    float fogEndDist;
    float textured;
    float wireframe;
    // An atlas cell's texels over the drawing's width and height in pixels, from which the glyph
    // pass cuts quads to their cells' ink (glyph_ink.h); 0 for whole cells.
    float cellTexelsOverWidth, cellTexelsOverHeight;
};

struct PostParams {
    float x, y, z, w;
};

// How the final pass encodes the picture for the swap chain (hdr_output.h). 16 bytes.
struct OutputParams {
    float whiteScale; // SDR white / 80 nits for an FP16 scRGB chain; 0 for an 8-bit chain
    float peak;       // highlight limit in scRGB units (80 nits each); 0 for none
    float pad0, pad1;
};

static_assert(sizeof(Uniforms) == 144, "Uniforms must match the shader's 144-byte block");
static_assert(offsetof(Uniforms, camX) == 64, "Uniforms layout");
static_assert(offsetof(Uniforms, camRX) == 76, "Uniforms layout");
static_assert(offsetof(Uniforms, camUX) == 88, "Uniforms layout");
static_assert(offsetof(Uniforms, glyphHalf) == 100, "Uniforms layout");
static_assert(offsetof(Uniforms, atlasCols) == 104, "Uniforms layout");
static_assert(offsetof(Uniforms, atlasRows) == 108, "Uniforms layout");
static_assert(offsetof(Uniforms, fogDepthWeight) == 112, "Uniforms layout");
static_assert(offsetof(Uniforms, fogEnabled) == 116, "Uniforms layout");
static_assert(offsetof(Uniforms, fogStartDist) == 120, "Uniforms layout");
static_assert(offsetof(Uniforms, fogEndDist) == 124, "Uniforms layout");
static_assert(offsetof(Uniforms, textured) == 128, "Uniforms layout");
static_assert(offsetof(Uniforms, wireframe) == 132, "Uniforms layout");
static_assert(offsetof(Uniforms, cellTexelsOverWidth) == 136, "Uniforms layout");
static_assert(sizeof(PostParams) == 16, "PostParams must match the shader's float4");
static_assert(sizeof(OutputParams) == 16, "OutputParams must match the shader's float4");
