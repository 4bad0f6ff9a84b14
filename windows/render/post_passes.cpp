// post_passes.cpp - the post chain: the bloom (bright pass to quarter size, one quarter-size blur
// across and down, composite) or a plain copy of the scene into the final target, each pass one
// full-viewport draw.
#include "render_pipeline.h"

#include "log/log_lines.h"
#include "render_targets.h"
#include "resource_map.h"
#include "shader_slots.h"

namespace {

constexpr float kBloomKnee = 0.72f;
constexpr float kBloomGain = 1.6f;

} // namespace

// The bloom works at quarter resolution, where a pass costs a sixteenth of a full-size one:
//   bright pass  scene -> target 0, four fetches per pixel, each the 2x2 average of the scene
//                that a half-size texel would hold, thresholded on its own and then averaged;
//   blur         target 0 -> 1 -> 0: the glow's nine-texel kernel across, then down. One round
//                of it gives what two rounds of a nine-texel Gaussian with its taps 0.42 texel
//                apart gave, the glow's round profile, in two passes instead of four;
//   composite    scene + the glow, stretched back to full size by the bilinear sampler, in the
//                one full-size pass the picture needs anyway (bloom off copies the scene in it).
// A pass costs about its pixels times its fetches, on a GPU (memory traffic) as under Mesa's
// software rasteriser (shader work): the quarter-size passes are cheap, and the composite's one
// extra fetch costs little next to the copy that bloom off draws in its place.
int RenderPipeline::PostPassList(bool bloom, double bloomIntensity, ID3D11RenderTargetView* target,
                                 PostPass (&passes)[kMaxPostPasses]) const
{
    // An 8-bit chain takes values as they are: its final pass leaves the encoding out.
    if (!bloom) {
        // Intensity 0: the composite is a plain copy of the scene.
        if (!encodesOutput_)
            passes[0] = {target, width_, height_, shaders_.sceneCopySdr.Get(), sceneSRV_.Get(), nullptr,
                         0.0f, 0.0f, 0.0f, 0.0f};
        else
            passes[0] = {target, width_, height_, shaders_.bloomComposite.Get(), sceneSRV_.Get(), sceneSRV_.Get(),
                         0.0f, 0.0f, 0.0f, 0.0f};
        return 1;
    }
    ID3D11PixelShader* threshold = shaders_.bloomThreshold.Get();
    ID3D11PixelShader* blur = shaders_.bloomBlur.Get();
    ID3D11PixelShader* composite = encodesOutput_ ? shaders_.bloomComposite.Get() : shaders_.bloomCompositeSdr.Get();
    const float sceneStepX = 1.0f / static_cast<float>(width_);
    const float sceneStepY = 1.0f / static_cast<float>(height_);
    const float blurStepX = 1.0f / static_cast<float>(bloomWidth_);
    const float blurStepY = 1.0f / static_cast<float>(bloomHeight_);
    const float intensity = static_cast<float>(bloomIntensity) * kBloomGain;
    int n = 0;
    passes[n++] = {bloomRTV_[0].Get(), bloomWidth_, bloomHeight_, threshold, sceneSRV_.Get(), nullptr,
                   kBloomKnee, 0.0f, sceneStepX, sceneStepY};
    passes[n++] = {bloomRTV_[1].Get(), bloomWidth_, bloomHeight_, blur, bloomSRV_[0].Get(), nullptr,
                   blurStepX, 0.0f, 0.0f, 0.0f};
    passes[n++] = {bloomRTV_[0].Get(), bloomWidth_, bloomHeight_, blur, bloomSRV_[1].Get(), nullptr,
                   0.0f, blurStepY, 0.0f, 0.0f};
    passes[n++] = {target, width_, height_, composite, sceneSRV_.Get(), bloomSRV_[0].Get(),
                   intensity, 0.0f, 0.0f, 0.0f};
    return n;
}

void RenderPipeline::DrawPostPasses(ID3D11DeviceContext* context, bool bloom, double bloomIntensity,
                                    ID3D11RenderTargetView* target, DeviceLossNote& loss)
{
    PostPass passes[kMaxPostPasses];
    const int count = PostPassList(bloom, bloomIntensity, target, passes);
    BeginPostPasses(context);
    for (int n = 0; n < count; ++n)
        RunPostPass(context, passes[n], loss);
    EndPostPasses(context);
}

void RenderPipeline::BeginPostPasses(ID3D11DeviceContext* context)
{
    context->OMSetBlendState(blendOpaque_.Get(), nullptr, 0xFFFFFFFF);
    context->VSSetShader(shaders_.fullscreenVertex.Get(), nullptr, 0);
    // The final pass encodes for the swap chain; the other post passes do not read this slot.
    ID3D11Buffer* output = outputCB_.Get();
    context->PSSetConstantBuffers(CBUFFER_SLOT_OUTPUT_PARAMS, 1, &output);
    nextPostBuffer_ = 0;
    boundPostShader_ = nullptr;
}

void RenderPipeline::EndPostPasses(ID3D11DeviceContext* context)
{
    UnbindPostSources(context);
}

// A post pass's two sources are bound as one pair of neighbouring slots.
static_assert(SRV_SLOT_POST_BLUR == SRV_SLOT_POST_SOURCE + 1, "the post sources are bound together");

void RenderPipeline::UnbindPostSources(ID3D11DeviceContext* context)
{
    ID3D11ShaderResourceView* none[2] = {nullptr, nullptr};
    context->PSSetShaderResources(SRV_SLOT_POST_SOURCE, 2, none);
}

void RenderPipeline::RunPostPass(ID3D11DeviceContext* context, const PostPass& pass, DeviceLossNote& loss)
{
    const int buffer = nextPostBuffer_;
    nextPostBuffer_ = (nextPostBuffer_ + 1) % kPostParamBuffers;
    WritePostParams(context, pass, buffer, loss);

    // Unbind the sources first: this pass's target may have been the last pass's source.
    UnbindPostSources(context);
    ID3D11RenderTargetView* target = pass.target;
    context->OMSetRenderTargets(1, &target, nullptr);

    const D3D11_VIEWPORT vp = FullViewport(pass.width, pass.height);
    context->RSSetViewports(1, &vp);

    // The blur's two directions are one shader.
    if (pass.shader != boundPostShader_) {
        context->PSSetShader(pass.shader, nullptr, 0);
        boundPostShader_ = pass.shader;
    }
    ID3D11ShaderResourceView* sources[2] = {pass.source0, pass.source1};
    context->PSSetShaderResources(SRV_SLOT_POST_SOURCE, 2, sources);
    ID3D11Buffer* cb = postCB_[buffer].Get();
    context->PSSetConstantBuffers(CBUFFER_SLOT_POST_PARAMS, 1, &cb);
    context->Draw(4, 0);
}

// A failed map leaves the buffer's previous contents for the pass, and it is tried again next time.
void RenderPipeline::WritePostParams(ID3D11DeviceContext* context, const PostPass& pass, int buffer,
                                     DeviceLossNote& loss)
{
    const PostParams wanted = {pass.x, pass.y, pass.z, pass.w};
    PostParams& held = postHeld_[buffer];
    if (postHeldKnown_[buffer] && held.x == wanted.x && held.y == wanted.y && held.z == wanted.z &&
        held.w == wanted.w)
        return;
    postHeldKnown_[buffer] = false;
    D3D11_MAPPED_SUBRESOURCE ms;
    if (!MapResource(context, postCB_[buffer].Get(), D3D11_MAP_WRITE_DISCARD, LOG_RENDERER_MAP_POST_PARAMETERS,
                     loss, ms))
        return;
    *static_cast<PostParams*>(ms.pData) = wanted;
    context->Unmap(postCB_[buffer].Get(), 0);
    held = wanted;
    postHeldKnown_[buffer] = true;
}
