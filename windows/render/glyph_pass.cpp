// glyph_pass.cpp - the glyph pass: the instances the caller wrote into the mapped instance buffer,
// drawn all with one instanced draw into the FP16 scene target, the frame's uniforms uploaded whole
// first.
#include "render_pipeline.h"

#include <cstring>

#include "render_targets.h"
#include "resource_map.h"
#include "shader_slots.h"

GFGlyphInstance* RenderPipeline::MapInstances(ID3D11DeviceContext* context, DeviceLossNote& loss)
{
    D3D11_MAPPED_SUBRESOURCE ms;
    if (!MapResource(context, objects_.instanceBuffer.Get(), D3D11_MAP_WRITE_DISCARD, "Map of the instance buffer",
                     loss, ms))
        return nullptr;
    return static_cast<GFGlyphInstance*>(ms.pData);
}

// A failed map keeps last frame's constants.
void RenderPipeline::WriteUniforms(ID3D11DeviceContext* context, const Uniforms& uniforms, DeviceLossNote& loss)
{
    D3D11_MAPPED_SUBRESOURCE ms;
    if (!MapResource(context, objects_.uniforms.Get(), D3D11_MAP_WRITE_DISCARD, "Map of the uniforms", loss, ms))
        return;
    memcpy(ms.pData, &uniforms, sizeof(uniforms));
    context->Unmap(objects_.uniforms.Get(), 0);
}

void RenderPipeline::DrawGlyphPass(ID3D11DeviceContext* context, const Uniforms& uniforms,
                                   ID3D11ShaderResourceView* atlas, DeviceLossNote& loss)
{
    WriteUniforms(context, uniforms, loss);

    UnbindPostSources(context);

    const Targets& targets = objects_.targets;
    ID3D11RenderTargetView* rtv = targets.scene.drawView.Get();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->ClearRenderTargetView(rtv, black);

    const D3D11_VIEWPORT vp = FullViewport(targets.width, targets.height);
    context->RSSetViewports(1, &vp);

    context->RSSetState(objects_.rasterizer.Get());
    context->OMSetBlendState(objects_.blendPremultiplied.Get(), nullptr, 0xFFFFFFFF);
    // Corners come from the vertex index, glyphs from the instance index: no vertex buffer.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(objects_.shaders.glyphVertex.Get(), nullptr, 0);
    context->PSSetShader(objects_.shaders.glyphFragment.Get(), nullptr, 0);

    ID3D11Buffer* cb = objects_.uniforms.Get();
    context->VSSetConstantBuffers(CBUFFER_SLOT_UNIFORMS, 1, &cb);
    context->PSSetConstantBuffers(CBUFFER_SLOT_UNIFORMS, 1, &cb);
    ID3D11ShaderResourceView* instances = objects_.instanceView.Get();
    context->VSSetShaderResources(SRV_SLOT_INSTANCES, 1, &instances);
    // Empty without an atlas; the uniforms then switch texturing off.
    context->PSSetShaderResources(SRV_SLOT_ATLAS, 1, &atlas);
    ID3D11SamplerState* sampler = objects_.linearSampler.Get();
    context->PSSetSamplers(SAMPLER_SLOT_LINEAR, 1, &sampler);

    if (objects_.instanceCount > 0)
        context->DrawInstanced(4, static_cast<UINT>(objects_.instanceCount), 0, 0);
}
