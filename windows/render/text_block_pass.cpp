// text_block_pass.cpp - the clock block's pass: one quad of the block's coverage texture, in the
// block's colour, blended with premultiplied alpha into the FP16 scene target after the glyphs and
// before the post passes, so that the bloom may light it and the output encoding (8-bit or HDR)
// treats it as it treats the rain.
//
// The quad is the post group's full-viewport quad with the viewport set to the block's rectangle:
// each pixel centre samples its own texel's centre, so the coverage arrives exactly as drawn.
#include "render_pipeline.h"

#include "render_targets.h"
#include "shader_slots.h"

void RenderPipeline::DrawTextBlock(ID3D11DeviceContext* context, ID3D11ShaderResourceView* coverage,
                                   const TextBlockQuad& quad, DeviceLossNote& loss, ID3D11RenderTargetView* target)
{
    const float o = quad.opacity;
    ID3D11RenderTargetView* into = target ? target : sceneRTV_.Get();
    const PostPass pass = {into, quad.width, quad.height, shaders_.textBlock.Get(), coverage, nullptr,
                           quad.colour[0] * o, quad.colour[1] * o, quad.colour[2] * o, o};
    WritePostParams(context, pass, kTextBlockParamBuffer, loss);

    UnbindPostSources(context);
    context->OMSetRenderTargets(1, &into, nullptr);
    D3D11_VIEWPORT vp = FullViewport(quad.width, quad.height);
    vp.TopLeftX = static_cast<float>(quad.x);
    vp.TopLeftY = static_cast<float>(quad.y);
    context->RSSetViewports(1, &vp);
    context->RSSetState(raster_.Get());
    context->OMSetBlendState(blendPremul_.Get(), nullptr, 0xFFFFFFFF);
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);

    context->VSSetShader(shaders_.fullscreenVertex.Get(), nullptr, 0);
    context->PSSetShader(pass.shader, nullptr, 0);
    ID3D11ShaderResourceView* sources[2] = {pass.source0, pass.source1};
    context->PSSetShaderResources(SRV_SLOT_POST_SOURCE, 2, sources);
    ID3D11SamplerState* sampler = sampLinear_.Get();
    context->PSSetSamplers(SAMPLER_SLOT_LINEAR, 1, &sampler);
    ID3D11Buffer* cb = postCB_[kTextBlockParamBuffer].Get();
    context->PSSetConstantBuffers(CBUFFER_SLOT_POST_PARAMS, 1, &cb);
    context->Draw(4, 0);
    UnbindPostSources(context);
}
