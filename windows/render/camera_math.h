// camera_math.h - the camera and scene constants as pure functions: vector helpers, the
// right-handed look-at and [0, 1]-depth perspective matrices, the six-viewpoint camera tour and
// the filling of the Uniforms record. Row-vector convention: a point p maps to (p, 1) * M.
// No platform headers: built and tested natively.
#pragma once

#include <cstdint>

#include "uniforms.h"

struct Vec3 {
    float x, y, z;
};

// Row-major 4x4: m[row * 4 + column].
struct Mat4 {
    float m[16];
};

float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 v); // the zero vector stays zero
Mat4 Multiply(const Mat4& a, const Mat4& b); // a then b: (p * a) * b
Mat4 LookAtRH(Vec3 eye, Vec3 target, Vec3 up);
Mat4 PerspectiveFovRH(float fovAngleY, float aspectRatio, float nearZ, float farZ);

// Scene constants.
constexpr float kFovAngleY = 0.80285144f; // 46 degrees
constexpr float kNearZ = 1.0f;
constexpr float kFarZ = 240.0f;
constexpr float kGlyphHalf = 0.7f;
constexpr float kFogStartDist = 46.0f;
constexpr float kFogEndDist = 112.0f;
constexpr float kViewpointSeconds = 9.0f; // per viewpoint: a move, then a hold
constexpr float kMoveFraction = 0.45f;    // the move's share of those 9 s
constexpr int kViewpointCount = 6;

// Periods of what reads the renderer's two clocks; the clocks fold by them (core/gfclock.h).
constexpr double kCameraTourPeriod = 54.0;                     // 6 viewpoints x 9 s
constexpr double kSceneClockPeriod = GF_WAVE_PERIOD; // the brightness waves' period (core/gfcore.h)

struct CameraPose {
    Vec3 eye, target;
};

// Fixed camera, or with `panning` the tour position at `cameraTime` seconds.
CameraPose CameraAt(float cameraTime, bool panning);

// Everything UpdateUniforms needs, read from the renderer.
struct SceneState {
    uint32_t width, height; // drawing size in pixels; a height of 0 counts as 1
    float cameraTime, sceneTime;
    bool fog, panning, textured, wireframe; // the settings' switches
    bool atlasHasView;                      // without a view the glyphs are drawn untextured
    int32_t atlasCols, atlasRows;
};

Uniforms BuildUniforms(const SceneState& scene);
