// shader_slots.h - the register slots shared by the host and shaders/shaders.hlsl: one number each.
//
// Read by the C++ compiler and by the HLSL compiler alike (the shader text includes it; the
// renderer hands the compiler this header's embedded text), so it holds plain #defines only.
// The glyph group and the post group reuse the same numbers; no shader sees both groups.
// Also the layout of the ink rectangles both sides read (glyph_ink.h).
#ifndef GLIMMERFALL_SHADER_SLOTS_H
#define GLIMMERFALL_SHADER_SLOTS_H

// Glyph group: glyph_vertex, glyph_fragment.
#define CBUFFER_SLOT_UNIFORMS 0 // Uniforms, vertex and pixel stage
#define SRV_SLOT_ATLAS 0        // the glyph atlas, pixel stage
#define SRV_SLOT_INSTANCES 1    // the glyph instances, vertex stage
#define SRV_SLOT_INK_RECTS 2    // each atlas cell's ink rectangles, vertex stage
#define INK_RECT_LEVELS 8       // ink rectangles per cell: mip levels 0..7

// Post group: fullscreen_vertex, bloom_threshold, bloom_blur, bloom_composite (pixel stage).
#define CBUFFER_SLOT_POST_PARAMS 0   // PostParams
#define CBUFFER_SLOT_OUTPUT_PARAMS 1 // OutputParams
#define SRV_SLOT_POST_SOURCE 0       // the pass's source; the blur as a second source follows it
#define SRV_SLOT_POST_BLUR 1

// Both groups: the linear clamp sampler of every texture read.
#define SAMPLER_SLOT_LINEAR 0

#endif
