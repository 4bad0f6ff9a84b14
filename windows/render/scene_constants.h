// scene_constants.h - the constants of the glyph pass (projection, glyph size, fog) and the
// filling of the Uniforms record from the camera and the settings. No platform headers: built and
// tested natively.
#pragma once

#include <cstdint>

#include "camera.h"
#include "core/gfcore.h"
#include "uniforms.h"

constexpr float kFovAngleY = 0.80285144f; // 46 degrees
constexpr float kNearZ = 1.0f;
constexpr float kFarZ = 240.0f;
constexpr float kGlyphHalf = 0.7f;
constexpr float kFogStartDist = 46.0f;
constexpr float kFogEndDist = 112.0f;

// Everything the glyph pass's Uniforms are made from.
struct SceneState {
    uint32_t width, height; // drawing size in pixels; a height of 0 counts as 1
    float cameraTime;
    bool fog, panning, textured, wireframe; // the settings' switches
    bool atlasHasView;                      // without a view the glyphs are drawn untextured
    int32_t atlasCols, atlasRows;
    double glyphSize = 0.5;                 // the setting; quads scale by gf_glyph_scale of it
    int32_t inkCellTexels = 0;              // the atlas cells' size when it has ink rectangles,
                                            // else 0: quads cover whole cells
};

// Width over height of a drawing (a height of 0 counts as 1): what the simulation's breadth and
// the camera's projection are made from.
double DrawingAspect(uint32_t width, uint32_t height);

// How far the fog reckons by view depth instead of distance from the eye, for the rain's breadth:
// 0 at breadth 1 (the fog as it always was).
float FogDepthWeight(float breadth);

// The scene of one frame: a width x height drawing, the camera tour's clock, the settings' switches
// and glyph size, and the atlas the glyph pass samples (its grid, and whether it has a view).
SceneState FrameScene(const Settings& settings, uint32_t width, uint32_t height, float cameraTime,
                      bool atlasHasView, int32_t atlasCols, int32_t atlasRows);

Uniforms BuildUniforms(const SceneState& scene);
