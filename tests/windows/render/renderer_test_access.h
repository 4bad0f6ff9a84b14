// renderer_test_access.h - the test equipment's window into the Renderer (a friend in renderer.h):
// drawing given glyphs or the running rain through the real passes, reading the picture back,
// losing the device on purpose (the next Present or ResizeBuffers answers a given code) with a
// clock of the test's own for the rebuild budget,
// and the bloom chain the renderer had before its quarter-size one, rebuilt from the renderer's
// bright pass, composite and target maker and the former blur as the reference that the current
// chain is measured against.
//
// Used by the renderer tests and by the bloom timing program (tests/wine/bloomtiming).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/system_libraries.h"
#include "render/gpu_readback.h"
#include "render/hdr_output.h"
#include "render/render_targets.h"
#include "render/renderer.h"

struct RendererTestAccess {
    using PostPass = Renderer::PostPass;
    static constexpr int kMaxPostPasses = Renderer::kMaxPostPasses;

    // InitHeadless with another shader text (length without the NUL) in place of the embedded one.
    static bool InitHeadlessWithShaderText(Renderer& r, uint32_t width, uint32_t height, const Settings& settings,
                                           uint64_t seed, const std::string& text)
    {
        return r.InitHeadlessWithShaderText(width, height, settings, seed, text.c_str(), text.size());
    }

    // The window renderer's swap chain, so that a stand-in can answer its Present.
    static Microsoft::WRL::ComPtr<IDXGISwapChain1>& SwapChain(Renderer& r) { return r.swap_; }

    // Draws exactly `glyphs` through the glyph pass and the post passes, as a frame would.
    // False when the instance buffer cannot be mapped.
    static bool DrawInstances(Renderer& r, const std::vector<GFGlyphInstance>& glyphs)
    {
        D3D11_MAPPED_SUBRESOURCE ms = {};
        if (FAILED(r.ctx_->Map(r.instanceBuf_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &ms)))
            return false;
        if (!glyphs.empty())
            memcpy(ms.pData, glyphs.data(), glyphs.size() * sizeof(GFGlyphInstance));
        r.ctx_->Unmap(r.instanceBuf_.Get(), 0);
        r.instanceCount_ = static_cast<int32_t>(glyphs.size());
        r.DrawGlyphPass();
        r.DrawPostPasses();
        r.ctx_->Flush();
        return true;
    }

    // The running rain's current records, as the next frame would draw them.
    static std::vector<GFGlyphInstance> RainRecords(const Renderer& r)
    {
        std::vector<GFGlyphInstance> records(40000);
        records.resize(static_cast<size_t>(gf_sim_fill_instances(r.sim_, records.data(), 40000)));
        return records;
    }

    // The running rain's current instances into the scene target, without stepping it.
    static void DrawRainScene(Renderer& r)
    {
        r.FillInstances();
        r.DrawGlyphPass();
    }

    // The post chain the renderer runs with its current settings.
    static int PostPasses(const Renderer& r, PostPass (&passes)[kMaxPostPasses])
    {
        return r.PostPassList(passes);
    }

    // Runs `count` post passes as DrawPostPasses does; `after` (may be null) is called after each.
    template <class After>
    static void RunPostPasses(Renderer& r, const PostPass* passes, int count, After after)
    {
        r.BeginPostPasses();
        for (int n = 0; n < count; ++n) {
            r.RunPostPass(passes[n]);
            after(n);
        }
        r.EndPostPasses();
    }
    static void RunPostPasses(Renderer& r, const PostPass* passes, int count)
    {
        RunPostPasses(r, passes, count, [](int) {});
    }

    // The former bloom: bright pass to two half-size FP16 targets (one fetch per pixel: the
    // threshold shader with a scene step of 0), two rounds of the nine-texel Gaussian each way
    // with taps one texel apart, composite. The renderer's own bright pass and composite give
    // the knee, the gain and the intensity; the Gaussian, which the renderer no longer has, is
    // kept here as it was (kFormerBlurText).
    struct HalfSizeBloom {
        static constexpr int kPasses = 6;
        Microsoft::WRL::ComPtr<ID3D11Texture2D> tex[2];
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> rtv[2];
        Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> srv[2];
        Microsoft::WRL::ComPtr<ID3D11PixelShader> blur;
        uint32_t width = 1, height = 1;
        PostPass passes[kPasses];
    };
    // One direction of the nine-texel Gaussian, the outer taps between texel centres so that five
    // bilinear fetches do the work of nine; post.xy is the step of one texel.
    static constexpr const char* kFormerBlurText = R"(
cbuffer PostParams : register(b0) { float4 post; };
Texture2D postSrc : register(t0);
SamplerState samp : register(s0);
float4 former_blur(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float2 dir = post.xy;
    float w0 = 0.227027;
    float w1 = 0.316216;
    float w2 = 0.070270;
    float o1 = 1.384615;
    float o2 = 3.230769;
    float3 c = w0 * postSrc.Sample(samp, uv).rgb;
    c += w1 * (postSrc.Sample(samp, uv + dir * o1).rgb + postSrc.Sample(samp, uv - dir * o1).rgb);
    c += w2 * (postSrc.Sample(samp, uv + dir * o2).rgb + postSrc.Sample(samp, uv - dir * o2).rgb);
    return float4(c, 1.0);
}
)";
    // Makes the half-size targets for the renderer's size, the former blur and the pass list for
    // the renderer's settings. False when bloom is off or something cannot be made.
    static bool MakeHalfSizeBloom(Renderer& r, HalfSizeBloom& h)
    {
        if (!r.settings_.bloom)
            return false;
        h.width = r.width_ / 2 ? r.width_ / 2 : 1;
        h.height = r.height_ / 2 ? r.height_ / 2 : 1;
        for (int n = 0; n < 2; ++n)
            if (!r.CreateRenderTarget(h.width, h.height, h.tex[n], h.rtv[n], h.srv[n]))
                return false;
        Microsoft::WRL::ComPtr<ID3DBlob> code, errors;
        if (FAILED(system32::D3DCompile(kFormerBlurText, strlen(kFormerBlurText), "former_blur.hlsl", nullptr,
                                        nullptr, "former_blur", "ps_5_0", 0, 0, &code, &errors))) {
            fprintf(stderr, "former blur: %s\n",
                    errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no compiler message");
            return false;
        }
        if (FAILED(r.device_->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &h.blur)))
            return false;
        PostPass current[kMaxPostPasses];
        const int count = r.PostPassList(current);
        const PostPass& bright = current[0];
        const PostPass& composite = current[count - 1];
        const float stepX = 1.0f / static_cast<float>(h.width);
        const float stepY = 1.0f / static_cast<float>(h.height);
        h.passes[0] = {h.rtv[0].Get(), h.width, h.height, bright.shader, bright.source0, nullptr, bright.x, 0, 0, 0};
        for (int n = 0; n < 2; ++n) {
            h.passes[1 + 2 * n] = {h.rtv[1].Get(), h.width, h.height, h.blur.Get(), h.srv[0].Get(), nullptr,
                                   stepX, 0, 0, 0};
            h.passes[2 + 2 * n] = {h.rtv[0].Get(), h.width, h.height, h.blur.Get(), h.srv[1].Get(), nullptr,
                                   0, stepY, 0, 0};
        }
        h.passes[5] = composite;
        h.passes[5].source1 = h.srv[0].Get();
        return true;
    }

    // The headless picture, BGRA, rows from the top, width * 4 bytes apart.
    static std::vector<uint8_t> ReadPixels(Renderer& r)
    {
        if (!r.finalTex_ || !r.stagingTex_)
            return {};
        return ReadBytes(r, 4);
    }

    static ID3D11Device* Device(const Renderer& r) { return r.device_.Get(); }
    static ID3D11DeviceContext* Context(const Renderer& r) { return r.ctx_.Get(); }
    // The final picture's bytes, rows packed (4 bytes a pixel for BGRA, 8 for FP16), read back
    // as the screenshot reads them; empty when the picture cannot be read.
    static std::vector<uint8_t> ReadBytes(Renderer& r, size_t bytesPerPixel)
    {
        std::vector<uint8_t> bytes;
        if (!r.finalTex_ || !r.stagingTex_ ||
            !ReadBackTexture(r.ctx_.Get(), r.finalTex_.Get(), 0, r.stagingTex_.Get(), bytesPerPixel, bytes))
            return {};
        return bytes;
    }

    // Makes the final target an FP16 texture, as the swap chain on an HDR display is, and sets
    // the output encoding an HDR swap chain would get.
    static bool UseScRgbTarget(Renderer& r, const OutputEncoding& encoding)
    {
        const CD3D11_TEXTURE2D_DESC td = ColourTargetDesc(DXGI_FORMAT_R16G16B16A16_FLOAT, r.width_, r.height_);
        const CD3D11_TEXTURE2D_DESC sd = StagingDesc(td.Format, r.width_, r.height_);
        r.finalTex_.Reset();
        r.backRTV_.Reset();
        r.stagingTex_.Reset();
        if (FAILED(r.device_->CreateTexture2D(&td, nullptr, &r.finalTex_)) ||
            FAILED(r.device_->CreateRenderTargetView(r.finalTex_.Get(), nullptr, &r.backRTV_)) ||
            FAILED(r.device_->CreateTexture2D(&sd, nullptr, &r.stagingTex_)))
            return false;
        r.SetOutputEncoding(encoding);
        return true;
    }

    // The next Present (headless: the end of the next frame) or ResizeBuffers answers `hr`.
    static void FailNextDeviceCall(Renderer& r, HRESULT hr) { r.injectedFailure_ = hr; }
    // The rebuild budget reads `now` (seconds) instead of the performance counter.
    static void UseRebuildClock(Renderer& r, double (*now)()) { r.secondsNow_ = now; }
    static const RainSim* Sim(const Renderer& r) { return r.sim_; }
    static uint32_t BloomWidth(const Renderer& r) { return r.bloomWidth_; }
    static uint32_t BloomHeight(const Renderer& r) { return r.bloomHeight_; }
    static DXGI_FORMAT SwapFormat(const Renderer& r) { return r.swapFormat_; }
    static OutputEncoding Encoding(const Renderer& r) { return r.outputEncoding_; }
    static bool OnWindowAdapter(const Renderer& r) { return r.onWindowAdapter_; }
    // Every monitor the window covers reports this HDR state (0 or 1) from now on; -1: DXGI's answer.
    static void SetMonitorsHdr(Renderer& r, int hdr) { r.monitorsHdrForTests_ = hdr; }
    // The format of the swap chain's buffers, as the chain itself reports it.
    static DXGI_FORMAT BufferFormat(const Renderer& r)
    {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        return r.swap_ && SUCCEEDED(r.swap_->GetDesc1(&desc)) ? desc.Format : DXGI_FORMAT_UNKNOWN;
    }
    static double Fps(const Renderer& r) { return r.fps_; }
    static float CameraTime(const Renderer& r) { return r.cameraTime_.seconds; }
    static int32_t InstanceCount(const Renderer& r) { return r.instanceCount_; }
    static int32_t InstanceCapacity(const Renderer& r) { return r.instanceCapacity_; }
    // The most records the running rain can fill (gf_sim_instance_bound).
    static int32_t InstanceBound(const Renderer& r) { return gf_sim_instance_bound(r.sim_); }
    // Runs the rain on without drawing, to reach a full screen quickly.
    static void StepRain(Renderer& r, int steps, float dt)
    {
        for (int n = 0; n < steps; ++n)
            gf_sim_step(r.sim_, dt);
    }
};
