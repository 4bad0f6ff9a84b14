// layout_test.cpp - the records shared with the shader keep the layout the HLSL declares:
// Uniforms 144 bytes (36 floats), PostParams 16, GFGlyphInstance 32.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "render/uniforms.h"
#include "render/glyph_instances.h"
#include "render/scene_constants.h"

static_assert(sizeof(Uniforms) == 144, "Uniforms is 144 bytes");
static_assert(offsetof(Uniforms, viewProj) == 0 && offsetof(Uniforms, camX) == 64 &&
                  offsetof(Uniforms, camRX) == 76 && offsetof(Uniforms, camUX) == 88 &&
                  offsetof(Uniforms, glyphHalf) == 100 && offsetof(Uniforms, atlasCols) == 104 &&
                  offsetof(Uniforms, atlasRows) == 108 && offsetof(Uniforms, fogDepthWeight) == 112 &&
                  offsetof(Uniforms, fogEnabled) == 116 && offsetof(Uniforms, fogStartDist) == 120 &&
                  offsetof(Uniforms, fogEndDist) == 124 && offsetof(Uniforms, textured) == 128 &&
                  offsetof(Uniforms, wireframe) == 132 && offsetof(Uniforms, cellTexelsOverWidth) == 136 &&
                  offsetof(Uniforms, cellTexelsOverHeight) == 140,
              "Uniforms offsets");
static_assert(sizeof(PostParams) == 16, "PostParams is one float4");
static_assert(sizeof(GFGlyphInstance) == 32, "GFGlyphInstance is 32 bytes");
static_assert(offsetof(GFGlyphInstance, px) == 0 && offsetof(GFGlyphInstance, py) == 4 &&
                  offsetof(GFGlyphInstance, pz) == 8 && offsetof(GFGlyphInstance, cell) == 12 &&
                  offsetof(GFGlyphInstance, bright) == 16 && offsetof(GFGlyphInstance, cr) == 20 &&
                  offsetof(GFGlyphInstance, cg) == 24 && offsetof(GFGlyphInstance, cb) == 28,
              "GFGlyphInstance offsets");

// What the constant buffer receives is the record's bytes: check the filled values by float index,
// as the shader's packing sees them (four floats to a 16-byte register).
TEST(UniformsLayout, FilledRecordReadsAsThirtySixFloatsInShaderOrder)
{
    SceneState scene = {640, 360, 0.0f, true, false, true, true, true, 16, 5};
    Uniforms u = BuildUniforms(scene);
    float f[36];
    memcpy(f, &u, sizeof(f));

    EXPECT_FLOAT_EQ(f[16 + 2], 48.0f);  // camZ
    EXPECT_FLOAT_EQ(f[16 + 3], 1.0f);   // camRX
    EXPECT_FLOAT_EQ(f[16 + 7], 1.0f);   // camUY
    EXPECT_FLOAT_EQ(f[25], 0.7f);       // glyphHalf
    EXPECT_FLOAT_EQ(f[26], 16.0f);      // atlasCols
    EXPECT_FLOAT_EQ(f[27], 5.0f);       // atlasRows
    EXPECT_EQ(f[28], 0.0f);             // fogDepthWeight (16:9)
    EXPECT_FLOAT_EQ(f[29], 1.0f);       // fogEnabled
    EXPECT_FLOAT_EQ(f[30], 46.0f);      // fogStartDist
    EXPECT_FLOAT_EQ(f[31], 112.0f);     // fogEndDist
    EXPECT_FLOAT_EQ(f[32], 1.0f);       // textured
    EXPECT_FLOAT_EQ(f[33], 1.0f);       // wireframe
    EXPECT_EQ(f[34], 0.0f);             // cellTexelsOverWidth (no ink rectangles)
    EXPECT_EQ(f[35], 0.0f);             // cellTexelsOverHeight
}
