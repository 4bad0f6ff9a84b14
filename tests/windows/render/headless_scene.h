// headless_scene.h - a renderer's drawing parts put together by a test, without a Renderer: a
// headless RenderOutput, a RenderPipeline on its device and the atlas a renderer builds for the
// settings. It draws exactly the glyph instances it is given through the real glyph pass and post
// passes, with the uniforms a renderer's frame makes from the settings and the camera tour's clock
// (0 unless set: the fixed camera when panning is off), and reads the picture back.
//
// Also, for the tests of the colour and the bloom: an FP16 final target with an HDR output
// encoding, as an HDR swap chain has; and the bloom chain the renderer had before its quarter-size
// one, rebuilt from the pipeline's bright pass and composite and the former blur, as the reference
// the current chain is measured against.
//
// Used by the renderer tests.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/device_loss.h"
#include "render/glyph_atlas.h"
#include "render/gpu_readback.h"
#include "render/hdr_output.h"
#include "render/render_output.h"
#include "render/render_pipeline.h"
#include "render/render_seams.h"
#include "render/render_targets.h"
#include "render/scene_constants.h"
#include "render/shader_bytecode.h"
#include "common/system_libraries.h"

// An FP16 colour target, drawn into and read as the pipeline's own are.
struct FloatTarget {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> drawView;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> readView;

    bool Create(ID3D11Device* device, uint32_t width, uint32_t height)
    {
        const CD3D11_TEXTURE2D_DESC td = ColourTargetDesc(DXGI_FORMAT_R16G16B16A16_FLOAT, width, height);
        return SUCCEEDED(device->CreateTexture2D(&td, nullptr, &texture)) &&
               SUCCEEDED(device->CreateRenderTargetView(texture.Get(), nullptr, &drawView)) &&
               SUCCEEDED(device->CreateShaderResourceView(texture.Get(), nullptr, &readView));
    }
};

class HeadlessScene {
public:
    using PostPass = RenderPipeline::PostPass;
    static constexpr int kMaxPostPasses = RenderPipeline::kMaxPostPasses;

    // The parts for a width x height picture and the atlas of the glyph set `settings` choose.
    bool Init(uint32_t width, uint32_t height, const Settings& initial)
    {
        settings = initial;
        output.UseHeadless(width, height);
        const ShaderBytecode* code = CompiledShaderBytecode(g_renderSeams.shaderText, g_renderSeams.shaderTextLength);
        if (!code || !output.Create(true, false) || !output.CreateTargets())
            return false;
        pipeline.UseDevice(output.Device());
        if (!pipeline.CreateTargets(output.Width(), output.Height()) ||
            !pipeline.Create(output.Context(), *code, OutputEncoding()))
            return false;
        finalView_ = output.FinalView();
        atlas.BuildFor(output.Device(), output.Context(), settings);
        return true;
    }

    // The picture and the pipeline's targets at a new size, as a resize makes them.
    bool Resize(uint32_t width, uint32_t height)
    {
        output.UseHeadless(width, height);
        if (!output.CreateTargets() || !pipeline.CreateTargets(output.Width(), output.Height()))
            return false;
        finalView_ = output.FinalView();
        return true;
    }

    // Writes exactly `glyphs` into the instance buffer and draws them into the scene target as whole
    // cells (or, as the renderer draws straight, into `target` with quads cut to the ink); false
    // when the instance buffer cannot be mapped.
    bool DrawGlyphs(const std::vector<GFGlyphInstance>& glyphs, ID3D11RenderTargetView* target = nullptr)
    {
        bool filled = false;
        pipeline.FillInstances(output.Context(), loss, [&](GFGlyphInstance* records, int32_t capacity) {
            filled = true;
            const int32_t count = std::min(static_cast<int32_t>(glyphs.size()), capacity);
            if (count > 0)
                memcpy(records, glyphs.data(), size_t(count) * sizeof(GFGlyphInstance));
            return count;
        });
        SceneState scene = FrameScene(settings, output.Width(), output.Height(), cameraSeconds, atlas.view != nullptr,
                                      atlas.cols, atlas.rows);
        if (target && atlas.MeasureInk(output.Device(), output.Context()))
            scene.inkCellTexels = atlas.InkCellTexels();
        pipeline.DrawGlyphPass(output.Context(), BuildUniforms(scene), atlas.view.Get(), atlas.inkView.Get(), loss,
                               target);
        return filled;
    }

    // The glyphs through the glyph pass and the settings' post passes, as a frame draws them: without
    // a glow into an 8-bit picture, straight into it.
    bool Draw(const std::vector<GFGlyphInstance>& glyphs)
    {
        if (!scRgb_.texture && RenderPipeline::DrawsStraight(settings.bloom != 0, OutputEncoding())) {
            const bool drawn = DrawGlyphs(glyphs, finalView_);
            output.Context()->Flush();
            return drawn;
        }
        return DrawThroughScene(glyphs);
    }

    // The glyphs into the FP16 scene target and through the settings' post passes (without a glow,
    // the plain copy), whatever the frame would take.
    bool DrawThroughScene(const std::vector<GFGlyphInstance>& glyphs)
    {
        const bool drawn = DrawGlyphs(glyphs);
        pipeline.DrawPostPasses(output.Context(), settings.bloom != 0, settings.bloomIntensity, finalView_, loss);
        output.Context()->Flush();
        return drawn;
    }

    // The post chain the settings ask for, into the final target.
    int PostPasses(PostPass (&passes)[kMaxPostPasses]) const
    {
        return pipeline.PostPassList(settings.bloom != 0, settings.bloomIntensity, finalView_, passes);
    }

    // Runs `count` post passes as a frame does; `after(n)` is called after pass n.
    template <class After> void RunPostPasses(const PostPass* passes, int count, After after)
    {
        ID3D11DeviceContext* context = output.Context();
        pipeline.BeginPostPasses(context);
        for (int n = 0; n < count; ++n) {
            pipeline.RunPostPass(context, passes[n], loss);
            after(n);
        }
        pipeline.EndPostPasses(context);
    }
    void RunPostPasses(const PostPass* passes, int count)
    {
        RunPostPasses(passes, count, [](int) {});
    }

    // The final picture's bytes, rows packed: BGRA (4 bytes a pixel) or, after UseScRgbTarget, FP16
    // (8). Empty when the picture cannot be read.
    std::vector<uint8_t> Bytes()
    {
        std::vector<uint8_t> bytes;
        if (!scRgb_.texture) {
            if (!output.ReadPicture(bytes))
                return {};
            return bytes;
        }
        if (!ReadBackTexture(output.Context(), scRgb_.texture.Get(), 0, scRgbStaging_.Get(), 8, bytes, loss))
            return {};
        return bytes;
    }

    // Makes the final target an FP16 texture, as the swap chain on an HDR display is, and sets the
    // output encoding an HDR swap chain would get.
    bool UseScRgbTarget(const OutputEncoding& encoding)
    {
        const CD3D11_TEXTURE2D_DESC sd = StagingDesc(DXGI_FORMAT_R16G16B16A16_FLOAT, output.Width(), output.Height());
        if (!scRgb_.Create(output.Device(), output.Width(), output.Height()) ||
            FAILED(output.Device()->CreateTexture2D(&sd, nullptr, &scRgbStaging_)))
            return false;
        finalView_ = scRgb_.drawView.Get();
        pipeline.SetOutputEncoding(output.Context(), encoding);
        return true;
    }

    // Back to the 8-bit picture and no output encoding.
    void UseEightBitPicture()
    {
        scRgb_ = FloatTarget();
        scRgbStaging_.Reset();
        finalView_ = output.FinalView();
        pipeline.SetOutputEncoding(output.Context(), OutputEncoding());
    }

    // The former bloom: bright pass to two half-size FP16 targets (one fetch per pixel: the
    // threshold shader with a scene step of 0), two rounds of the nine-texel Gaussian each way
    // with taps one texel apart, composite. The pipeline's own bright pass and composite give
    // the knee, the gain and the intensity; the Gaussian, which the renderer no longer has, is
    // kept here as it was (kFormerBlurText), and so are the targets, made as the pipeline makes its.
    struct HalfSizeBloom {
        static constexpr int kPasses = 6;
        FloatTarget target[2];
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
    // Makes the half-size targets for the picture's size, the former blur and the pass list for
    // the settings. False when bloom is off or something cannot be made.
    bool MakeHalfSizeBloom(HalfSizeBloom& h)
    {
        if (!settings.bloom)
            return false;
        h.width = output.Width() / 2 ? output.Width() / 2 : 1;
        h.height = output.Height() / 2 ? output.Height() / 2 : 1;
        for (FloatTarget& target : h.target)
            if (!target.Create(output.Device(), h.width, h.height))
                return false;
        Microsoft::WRL::ComPtr<ID3DBlob> code, errors;
        if (FAILED(system32::D3DCompile(kFormerBlurText, strlen(kFormerBlurText), "former_blur.hlsl", nullptr,
                                        nullptr, "former_blur", "ps_5_0", 0, 0, &code, &errors))) {
            fprintf(stderr, "former blur: %s\n",
                    errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no compiler message");
            return false;
        }
        if (FAILED(output.Device()->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                                      &h.blur)))
            return false;
        PostPass current[kMaxPostPasses];
        const int count = PostPasses(current);
        const PostPass& bright = current[0];
        const PostPass& composite = current[count - 1];
        const float stepX = 1.0f / static_cast<float>(h.width);
        const float stepY = 1.0f / static_cast<float>(h.height);
        ID3D11RenderTargetView* draw0 = h.target[0].drawView.Get();
        ID3D11RenderTargetView* draw1 = h.target[1].drawView.Get();
        h.passes[0] = {draw0, h.width, h.height, bright.shader, bright.source0, nullptr, bright.x, 0, 0, 0};
        for (int n = 0; n < 2; ++n) {
            h.passes[1 + 2 * n] = {draw1, h.width, h.height, h.blur.Get(), h.target[0].readView.Get(), nullptr,
                                   stepX, 0, 0, 0};
            h.passes[2 + 2 * n] = {draw0, h.width, h.height, h.blur.Get(), h.target[1].readView.Get(), nullptr,
                                   0, stepY, 0, 0};
        }
        h.passes[5] = composite;
        h.passes[5].source1 = h.target[0].readView.Get();
        return true;
    }

    Settings settings;
    float cameraSeconds = 0.0f;
    RenderOutput output;
    RenderPipeline pipeline;
    GlyphAtlas atlas;
    DeviceLossNote loss; // what the scene's calls noted; nothing here rebuilds

private:
    ID3D11RenderTargetView* finalView_ = nullptr;
    FloatTarget scRgb_;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> scRgbStaging_;
};
