// renderer_uniforms.cpp - the per-frame uniforms: gathers what the frame needs from the renderer,
// lets scene_constants.cpp compute the Uniforms record and uploads it whole.
#include "renderer.h"

#include <cstring>

#include "log/log.h"
#include "scene_constants.h"

void Renderer::UpdateUniforms()
{
    SceneState scene;
    scene.width = width_;
    scene.height = height_;
    scene.cameraTime = cameraTime_.seconds;
    scene.fog = settings_.fog != 0;
    scene.panning = settings_.panning != 0;
    scene.textured = settings_.textured != 0;
    scene.wireframe = settings_.wireframe != 0;
    scene.atlasHasView = atlas_.view != nullptr;
    scene.atlasCols = atlas_.cols;
    scene.atlasRows = atlas_.rows;
    scene.glyphSize = settings_.glyphSize;
    Uniforms u = BuildUniforms(scene);

    // A failed map keeps last frame's constants.
    D3D11_MAPPED_SUBRESOURCE ms = {};
    if (!SUCCEEDED_OR_LOG(ctx_->Map(uniformCB_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &ms)))
        return;
    memcpy(ms.pData, &u, sizeof(u));
    ctx_->Unmap(uniformCB_.Get(), 0);
}
