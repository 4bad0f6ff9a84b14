// glyph_pass.cpp - the glyph pass: the instances the caller wrote into the mapped instance buffer,
// drawn all with one instanced draw into the FP16 scene target (or straight into the final
// picture), the frame's uniforms uploaded whole first.
#include "render_pipeline.h"

#include <cstring>

#include "log/log_lines.h"
#include "render_targets.h"
#include "resource_map.h"
#include "shader_slots.h"

GFGlyphInstance* RenderPipeline::MapInstances(ID3D11DeviceContext* context, DeviceLossNote& loss)
{
    D3D11_MAPPED_SUBRESOURCE ms;
    if (!MapResource(context, instanceBuf_.Get(), D3D11_MAP_WRITE_DISCARD, LOG_RENDERER_MAP_INSTANCE_BUFFER,
                     loss, ms))
        return nullptr;
    return static_cast<GFGlyphInstance*>(ms.pData);
}

// A failed map keeps last frame's constants.
void RenderPipeline::WriteUniforms(ID3D11DeviceContext* context, const Uniforms& uniforms, DeviceLossNote& loss)
{
    D3D11_MAPPED_SUBRESOURCE ms;
    if (!MapResource(context, uniformCB_.Get(), D3D11_MAP_WRITE_DISCARD, LOG_RENDERER_MAP_UNIFORMS, loss, ms))
        return;
    memcpy(ms.pData, &uniforms, sizeof(uniforms));
    context->Unmap(uniformCB_.Get(), 0);
}

void RenderPipeline::DrawGlyphPass(ID3D11DeviceContext* context, const Uniforms& uniforms,
                                   ID3D11ShaderResourceView* atlas, ID3D11ShaderResourceView* ink,
                                   DeviceLossNote& loss, ID3D11RenderTargetView* target)
{
    WriteUniforms(context, uniforms, loss);

    UnbindPostSources(context);

    ID3D11RenderTargetView* rtv = target ? target : sceneRTV_.Get();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->ClearRenderTargetView(rtv, black);

    const D3D11_VIEWPORT vp = FullViewport(width_, height_);
    context->RSSetViewports(1, &vp);

    context->RSSetState(raster_.Get());
    context->OMSetBlendState(blendPremul_.Get(), nullptr, 0xFFFFFFFF);
    // Corners come from the vertex index, glyphs from the instance index: no vertex buffer.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(shaders_.glyphVertex.Get(), nullptr, 0);
    context->PSSetShader(shaders_.glyphFragment.Get(), nullptr, 0);

    ID3D11Buffer* cb = uniformCB_.Get();
    context->VSSetConstantBuffers(CBUFFER_SLOT_UNIFORMS, 1, &cb);
    context->PSSetConstantBuffers(CBUFFER_SLOT_UNIFORMS, 1, &cb);
    ID3D11ShaderResourceView* instances = instanceSRV_.Get();
    context->VSSetShaderResources(SRV_SLOT_INSTANCES, 1, &instances);
    context->VSSetShaderResources(SRV_SLOT_INK_RECTS, 1, &ink);
    // Empty without an atlas; the uniforms then switch texturing off.
    context->PSSetShaderResources(SRV_SLOT_ATLAS, 1, &atlas);
    ID3D11SamplerState* sampler = sampLinear_.Get();
    context->PSSetSamplers(SAMPLER_SLOT_LINEAR, 1, &sampler);

    if (instanceCount_ > 0)
        context->DrawInstanced(4, static_cast<UINT>(instanceCount_), 0, 0);
}
