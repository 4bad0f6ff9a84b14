// renderer_frame.cpp - one frame: advance the camera's clock and the rain, write the glyph instances
// straight into the mapped instance buffer, draw them all with one instanced draw into the FP16
// scene target, then the bloom (bright pass to quarter size, one quarter-size blur across and
// down, composite) or a plain copy into backRTV_, the frame-rate overlay, and Present (or Flush
// when headless).
#include "renderer.h"

#include <algorithm>

#include "camera.h"
#include "frame_rate.h"
#include "log/log.h"
#include "glyph_instances.h"
#include "render_targets.h"
#include "shader_slots.h"
#include "uniforms.h"

namespace {

constexpr float kBloomKnee = 0.72f;
constexpr float kBloomGain = 1.6f;

} // namespace

bool Renderer::Frame(float dt)
{
    if (!ready_)
        return false;
    // A stale factory says the monitors changed; asking once a frame is cheap.
    if (!headless_ && factoryWasCurrent_ && !factory_->IsCurrent()) {
        factoryWasCurrent_ = false;
        outputStale_ = true;
    }
    if (outputStale_) {
        const bool drawable = FollowOutput();
        if (DeviceLossPending())
            return RecoverFromDeviceLoss();
        if (!drawable) {
            ready_ = false;
            return false;
        }
    }

    gf_clock_advance(&cameraTime_, dt, kCameraTourPeriod);
    gf_sim_step(sim_, dt);
    fps_ = SmoothFrameRate(fps_, dt);

    DrawGlyphs();
    DrawPostPasses();
    DrawOverlay();
    ++framesDrawn_;

    // An occluded window (minimised, covered, its display off) returns at once without waiting for
    // the display; the owner stops drawing until IsOccluded says it can be seen again.
    HRESULT hr = S_OK;
    if (headless_)
        ctx_->Flush();
    else
        hr = swap_->Present(syncInterval_, 0);
    hr = DeviceCallResult(hr);
    if (framesDrawn_ == 1 && !headless_) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        firstPresentTicks_ = now.QuadPart;
    }
    NoteDeviceLoss(hr, headless_ ? "Flush" : "Present");
    // A lost device is rebuilt; only one that cannot be ends the frame loop.
    if (DeviceLossPending())
        return RecoverFromDeviceLoss();
    occluded_ = hr == DXGI_STATUS_OCCLUDED;
    return true;
}

void Renderer::SetSyncInterval(uint32_t interval)
{
    syncInterval_ = std::clamp(interval, 1u, 4u);
}

bool Renderer::IsOccluded()
{
    if (!occluded_ || !swap_)
        return false;
    // A test Present shows nothing and tells whether a real one would be seen.
    occluded_ = swap_->Present(0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED;
    return occluded_;
}

void Renderer::DrawGlyphs()
{
    FillInstances();
    DrawGlyphPass();
}

// The core writes its records straight into GPU memory. A failed map keeps last frame's count.
void Renderer::FillInstances()
{
    D3D11_MAPPED_SUBRESOURCE ms = {};
    const HRESULT hr = ctx_->Map(instanceBuf_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &ms);
    if (!SucceededOrLog(hr, "Map of the instance buffer")) {
        NoteDeviceLoss(hr, "Map");
        return;
    }
    instanceCount_ = gf_sim_fill_instances(sim_, static_cast<GFGlyphInstance*>(ms.pData), instanceCapacity_);
    ctx_->Unmap(instanceBuf_.Get(), 0);
}

void Renderer::DrawGlyphPass()
{
    UpdateUniforms();

    UnbindPostSources();

    ID3D11RenderTargetView* rtv = sceneRTV_.Get();
    ctx_->OMSetRenderTargets(1, &rtv, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ctx_->ClearRenderTargetView(sceneRTV_.Get(), black);

    const D3D11_VIEWPORT vp = FullViewport(width_, height_);
    ctx_->RSSetViewports(1, &vp);

    ctx_->RSSetState(raster_.Get());
    ctx_->OMSetBlendState(blendPremul_.Get(), nullptr, 0xFFFFFFFF);
    // Corners come from the vertex index, glyphs from the instance index: no vertex buffer.
    ctx_->IASetInputLayout(nullptr);
    ctx_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ctx_->VSSetShader(shaders_.glyphVertex.Get(), nullptr, 0);
    ctx_->PSSetShader(shaders_.glyphFragment.Get(), nullptr, 0);

    ID3D11Buffer* cb = uniformCB_.Get();
    ctx_->VSSetConstantBuffers(CBUFFER_SLOT_UNIFORMS, 1, &cb);
    ctx_->PSSetConstantBuffers(CBUFFER_SLOT_UNIFORMS, 1, &cb);
    ID3D11ShaderResourceView* instances = instanceSRV_.Get();
    ctx_->VSSetShaderResources(SRV_SLOT_INSTANCES, 1, &instances);
    // Empty without an atlas; UpdateUniforms then switches texturing off.
    ID3D11ShaderResourceView* atlas = atlas_.view.Get();
    ctx_->PSSetShaderResources(SRV_SLOT_ATLAS, 1, &atlas);
    ID3D11SamplerState* sampler = sampLinear_.Get();
    ctx_->PSSetSamplers(SAMPLER_SLOT_LINEAR, 1, &sampler);

    if (instanceCount_ > 0)
        ctx_->DrawInstanced(4, static_cast<UINT>(instanceCount_), 0, 0);
}

void Renderer::DrawPostPasses()
{
    PostPass passes[kMaxPostPasses];
    const int count = PostPassList(passes);
    BeginPostPasses();
    for (int n = 0; n < count; ++n)
        RunPostPass(passes[n]);
    EndPostPasses();
}

void Renderer::BeginPostPasses()
{
    ctx_->OMSetBlendState(blendOpaque_.Get(), nullptr, 0xFFFFFFFF);
    ctx_->IASetInputLayout(nullptr);
    ctx_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // The final pass encodes for the swap chain; the other post passes do not read this slot.
    ID3D11Buffer* output = outputCB_.Get();
    ctx_->PSSetConstantBuffers(CBUFFER_SLOT_OUTPUT_PARAMS, 1, &output);
}

void Renderer::EndPostPasses()
{
    UnbindPostSources();
}

// A post pass's two sources are bound as one pair of neighbouring slots.
static_assert(SRV_SLOT_POST_BLUR == SRV_SLOT_POST_SOURCE + 1, "the post sources are bound together");

void Renderer::UnbindPostSources()
{
    ID3D11ShaderResourceView* none[2] = {nullptr, nullptr};
    ctx_->PSSetShaderResources(SRV_SLOT_POST_SOURCE, 2, none);
}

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
int Renderer::PostPassList(PostPass (&passes)[kMaxPostPasses]) const
{
    ID3D11PixelShader* composite = shaders_.bloomComposite.Get();
    if (!settings_.bloom) {
        // Intensity 0: the composite is a plain copy of the scene.
        passes[0] = {backRTV_.Get(), width_, height_, composite, sceneSRV_.Get(), sceneSRV_.Get(),
                     0.0f, 0.0f, 0.0f, 0.0f};
        return 1;
    }
    ID3D11PixelShader* threshold = shaders_.bloomThreshold.Get();
    ID3D11PixelShader* blur = shaders_.bloomBlur.Get();
    const float sceneStepX = 1.0f / static_cast<float>(width_);
    const float sceneStepY = 1.0f / static_cast<float>(height_);
    const float blurStepX = 1.0f / static_cast<float>(bloomWidth_);
    const float blurStepY = 1.0f / static_cast<float>(bloomHeight_);
    const float intensity = static_cast<float>(settings_.bloomIntensity) * kBloomGain;
    int n = 0;
    passes[n++] = {bloomRTV_[0].Get(), bloomWidth_, bloomHeight_, threshold, sceneSRV_.Get(), nullptr,
                   kBloomKnee, 0.0f, sceneStepX, sceneStepY};
    passes[n++] = {bloomRTV_[1].Get(), bloomWidth_, bloomHeight_, blur, bloomSRV_[0].Get(), nullptr,
                   blurStepX, 0.0f, 0.0f, 0.0f};
    passes[n++] = {bloomRTV_[0].Get(), bloomWidth_, bloomHeight_, blur, bloomSRV_[1].Get(), nullptr,
                   0.0f, blurStepY, 0.0f, 0.0f};
    passes[n++] = {backRTV_.Get(), width_, height_, composite, sceneSRV_.Get(), bloomSRV_[0].Get(),
                   intensity, 0.0f, 0.0f, 0.0f};
    return n;
}

void Renderer::RunPostPass(const PostPass& pass)
{
    WritePostParams(pass.x, pass.y, pass.z, pass.w);
    FullscreenPass(pass.target, pass.width, pass.height, pass.shader, pass.source0, pass.source1);
}

// A failed map keeps the buffer's previous contents for the pass.
void Renderer::WritePostParams(float x, float y, float z, float w)
{
    D3D11_MAPPED_SUBRESOURCE ms = {};
    const HRESULT hr = ctx_->Map(postCB_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &ms);
    if (!SucceededOrLog(hr, "Map of the post parameters")) {
        NoteDeviceLoss(hr, "Map");
        return;
    }
    PostParams* p = static_cast<PostParams*>(ms.pData);
    p->x = x;
    p->y = y;
    p->z = z;
    p->w = w;
    ctx_->Unmap(postCB_.Get(), 0);
}

void Renderer::FullscreenPass(ID3D11RenderTargetView* target, uint32_t width, uint32_t height,
                              ID3D11PixelShader* shader, ID3D11ShaderResourceView* source0,
                              ID3D11ShaderResourceView* source1)
{
    // Unbind the sources first: this pass's target may have been the last pass's source.
    UnbindPostSources();
    ctx_->OMSetRenderTargets(1, &target, nullptr);

    const D3D11_VIEWPORT vp = FullViewport(width, height);
    ctx_->RSSetViewports(1, &vp);

    ctx_->VSSetShader(shaders_.fullscreenVertex.Get(), nullptr, 0);
    ctx_->PSSetShader(shader, nullptr, 0);
    ID3D11ShaderResourceView* sources[2] = {source0, source1};
    ctx_->PSSetShaderResources(SRV_SLOT_POST_SOURCE, 2, sources);
    ID3D11SamplerState* sampler = sampLinear_.Get();
    ctx_->PSSetSamplers(SAMPLER_SLOT_LINEAR, 1, &sampler);
    ID3D11Buffer* cb = postCB_.Get();
    ctx_->PSSetConstantBuffers(CBUFFER_SLOT_POST_PARAMS, 1, &cb);
    ctx_->Draw(4, 0);
}
