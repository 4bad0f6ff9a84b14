// scene_constants.cpp - the Uniforms record of a frame (see scene_constants.h).
#include "scene_constants.h"

double DrawingAspect(uint32_t width, uint32_t height)
{
    return static_cast<double>(width) / static_cast<double>(height > 0 ? height : 1u);
}

// Measured on the default rain with fog on (tests/windows/render/rain_fill_test.cpp): by distance
// alone the outermost 1/24 of a 32:9 picture came to about a fifth of the middle's brightness and
// of 48:9 to a fortieth, against about a third at 16:9. Depth takes over fully from breadth 2 on.
float FogDepthWeight(float breadth)
{
    const float weight = breadth - 1.0f;
    return weight < 0.0f ? 0.0f : weight > 1.0f ? 1.0f : weight;
}

SceneState FrameScene(const Settings& settings, uint32_t width, uint32_t height, float cameraTime,
                      bool atlasHasView, int32_t atlasCols, int32_t atlasRows)
{
    SceneState scene;
    scene.width = width;
    scene.height = height;
    scene.cameraTime = cameraTime;
    scene.fog = settings.fog != 0;
    scene.panning = settings.panning != 0;
    scene.textured = settings.textured != 0;
    scene.wireframe = settings.wireframe != 0;
    scene.atlasHasView = atlasHasView;
    scene.atlasCols = atlasCols;
    scene.atlasRows = atlasRows;
    scene.glyphSize = settings.glyphSize;
    return scene;
}

Uniforms BuildUniforms(const SceneState& scene)
{
    float aspect = static_cast<float>(scene.width) / static_cast<float>(scene.height > 0 ? scene.height : 1u);
    const float breadth = gf_breadth(DrawingAspect(scene.width, scene.height));
    CameraPose pose = CameraAt(scene.cameraTime, scene.panning, breadth);

    Mat4 view = LookAtRH(pose.eye, pose.target, kWorldUp);
    Mat4 proj = PerspectiveFovRH(kFovAngleY, aspect, kNearZ, kFarZ);
    Mat4 viewProj = Multiply(view, proj);

    // Billboard axes; the same as the view's x and y axes.
    Vec3 forward = Normalize(Sub(pose.target, pose.eye));
    Vec3 right = Normalize(Cross(forward, kWorldUp));
    Vec3 up = Cross(right, forward);

    Uniforms u;
    for (int n = 0; n < 16; ++n)
        u.viewProj[n] = viewProj.m[n];
    u.camX = pose.eye.x;
    u.camY = pose.eye.y;
    u.camZ = pose.eye.z;
    u.camRX = right.x;
    u.camRY = right.y;
    u.camRZ = right.z;
    u.camUX = up.x;
    u.camUY = up.y;
    u.camUZ = up.z;
    u.glyphHalf = kGlyphHalf * gf_glyph_scale(scene.glyphSize);
    u.atlasCols = static_cast<float>(scene.atlasCols);
    u.atlasRows = static_cast<float>(scene.atlasRows);
    u.fogDepthWeight = FogDepthWeight(breadth);
    u.fogEnabled = scene.fog ? 1.0f : 0.0f;
    u.fogStartDist = kFogStartDist;
    u.fogEndDist = kFogEndDist;
    u.textured = (scene.atlasHasView && scene.textured) ? 1.0f : 0.0f;
    u.wireframe = scene.wireframe ? 1.0f : 0.0f;
    // Quads are cut to the ink only where they show the atlas's coverage.
    const bool cutToInk = u.textured > 0.5f && !scene.wireframe && scene.inkCellTexels > 0;
    const float cellTexels = cutToInk ? static_cast<float>(scene.inkCellTexels) : 0.0f;
    u.cellTexelsOverWidth = cellTexels / static_cast<float>(scene.width > 0 ? scene.width : 1u);
    u.cellTexelsOverHeight = cellTexels / static_cast<float>(scene.height > 0 ? scene.height : 1u);
    return u;
}
