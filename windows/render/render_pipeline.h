// render_pipeline.h - how a renderer draws a frame into a target: the glyph pass (every glyph
// instance in one instanced draw into an FP16 scene target), the clock block's quad over the
// glyphs in the same target, and the post passes (the bloom at quarter size and the composite that
// writes the final picture, or a plain copy without bloom).
//
// Owns everything those passes draw with, all bound to one device: the shaders (made from
// bytecode compiled once per process, shader_bytecode.h), the glyph instance buffer and its view,
// the constant buffers, the blend, sampler and rasterizer states, and the scene and bloom targets.
// It draws into whatever final target it is given (a swap chain's back buffer, a headless picture,
// or a test's texture) and knows nothing of windows or the simulation: the caller fills the
// instances and gives the frame's Uniforms.
//
// Lifecycle: UseDevice, then CreateTargets (size objects: at the first creation and at every new
// size) and Create (device objects), then frames; Release lets go of everything bound to the
// device, after which the same three make it again on a new device. Failure: Create and
// CreateTargets log the failed call and return false; a frame's failed Map is logged, notes a lost
// device in the given DeviceLossNote (resource_map.h) and leaves the data of the frame before.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>

#include "core/gfcore.h"
#include "device_loss.h"
#include "hdr_output.h"
#include "shader_bytecode.h"
#include "shader_entry_points.h"
#include "uniforms.h"

// The size objects of a pipeline: the full-size scene, and quarter-size targets of which the bright
// pass writes 0 and the blur goes 0 -> 1 -> 0; let go together when a picture drawn straight needs
// none of them (device_objects.h).
struct PipelineSizeObjects {
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;
    ComPtr<ID3D11Texture2D> sceneTex_;
    ComPtr<ID3D11RenderTargetView> sceneRTV_;
    ComPtr<ID3D11ShaderResourceView> sceneSRV_;
    ComPtr<ID3D11Texture2D> bloomTex_[2];
    ComPtr<ID3D11RenderTargetView> bloomRTV_[2];
    ComPtr<ID3D11ShaderResourceView> bloomSRV_[2];
    uint32_t width_ = 1, height_ = 1;           // the scene's
    uint32_t bloomWidth_ = 1, bloomHeight_ = 1; // the bloom targets'
};

// Everything of a pipeline bound to its device: its size objects, then the rest in the order it is
// made (device_objects.h).
struct PipelineDeviceObjects : PipelineSizeObjects {
    ComPtr<ID3D11Device> device_; // the device all of them belong to
    PipelineShaders shaders_;
    ComPtr<ID3D11Buffer> instanceBuf_;
    ComPtr<ID3D11ShaderResourceView> instanceSRV_;
    int32_t instanceCapacity_ = 0; // records instanceBuf_ holds
    int32_t instanceCount_ = 0;    // records the last fill wrote
    ComPtr<ID3D11Buffer> uniformCB_;
    // One PostParams buffer per pass of a chain, pass n using buffer n (a longer chain goes round
    // them): a frame's passes ask for the same values frame after frame, so each buffer is
    // written only when its pass asks for other values than it holds. The clock block's quad has
    // the one after them.
    static constexpr int kPostParamBuffers = 4;
    static constexpr int kTextBlockParamBuffer = kPostParamBuffers;
    ComPtr<ID3D11Buffer> postCB_[kPostParamBuffers + 1];
    PostParams postHeld_[kPostParamBuffers + 1] = {};
    bool postHeldKnown_[kPostParamBuffers + 1] = {};
    ComPtr<ID3D11Buffer> outputCB_; // final pass, pixel stage slot 1: the output encoding
    bool encodesOutput_ = false;    // the output encoding changes values (an scRGB chain)
    ComPtr<ID3D11BlendState> blendPremul_, blendOpaque_;
    ComPtr<ID3D11SamplerState> sampLinear_;
    ComPtr<ID3D11RasterizerState> raster_;
};

// The clock block as the scene shows it this frame: its rectangle in the scene's pixels (the size
// of its coverage texture, one texel a pixel) and its colour, premultiplied by its opacity.
struct TextBlockQuad {
    int32_t x, y;
    uint32_t width, height;
    float colour[3]; // linear, like the glyphs' colours; times the opacity
    float opacity;
};

class RenderPipeline : private PipelineDeviceObjects {
public:
    // One full-viewport pass of the post chain: its target and size, shader, sources and the four
    // floats of PostParams it reads.
    struct PostPass {
        ID3D11RenderTargetView* target;
        uint32_t width, height;
        ID3D11PixelShader* shader;
        ID3D11ShaderResourceView* source0;
        ID3D11ShaderResourceView* source1;
        float x, y, z, w;
    };
    static constexpr int kMaxPostPasses = kPostParamBuffers;

    // Everything is made on `device`, which the pipeline holds from now on.
    void UseDevice(ID3D11Device* device) { device_ = device; }
    // The shaders of `bytecode`, the instance buffer (kMinInstanceCapacity records), the constant
    // buffers (the output block holding `encoding`) and the states.
    bool Create(ID3D11DeviceContext* context, const ShaderBytecode& bytecode, const OutputEncoding& encoding);
    // The full-size scene target and the two quarter-size bloom targets for a width x height
    // drawing, replacing those of another size; without `scene` (glyphs drawn straight into the
    // final picture, see DrawsStraight) none of them, and those made before are let go.
    bool CreateTargets(uint32_t width, uint32_t height, bool scene = true);
    // Whether the scene and bloom targets exist.
    bool HasSceneTargets() const { return sceneRTV_ != nullptr; }
    // Lets go of everything bound to the device, targets and the device included.
    void Release();

    // A new instance buffer of `records` records in place of the old one, which stays on failure.
    bool CreateInstanceBuffer(int32_t records);
    // The records the instance buffer holds, and how many the last fill wrote.
    int32_t InstanceCapacity() const { return instanceCapacity_; }
    int32_t InstanceCount() const { return instanceCount_; }

    // Maps the instance buffer and lets `fill(records, capacity)` write the frame's glyphs straight
    // into it, returning how many it wrote. A failed map keeps the last frame's count.
    template <class Fill> void FillInstances(ID3D11DeviceContext* context, DeviceLossNote& loss, Fill&& fill)
    {
        GFGlyphInstance* records = MapInstances(context, loss);
        if (!records)
            return;
        instanceCount_ = fill(records, instanceCapacity_);
        context->Unmap(instanceBuf_.Get(), 0);
    }
    // Uploads `uniforms` and draws the filled instances into the scene target (or into `target`
    // when given: see DrawsStraight), cleared to black first, sampling `atlas` (null: the glyphs
    // are solid quads, which the uniforms must say), each quad cut to its cell's rectangle of `ink`
    // (the atlas's ink rectangles; null: whole cells, which the uniforms must say).
    void DrawGlyphPass(ID3D11DeviceContext* context, const Uniforms& uniforms, ID3D11ShaderResourceView* atlas,
                       ID3D11ShaderResourceView* ink, DeviceLossNote& loss, ID3D11RenderTargetView* target = nullptr);
    // Without a glow an 8-bit picture needs no post pass: the glyphs are drawn straight into it and
    // no scene target is made. Its blends then clamp at white and round to 8 bits each, where the
    // scene's FP16 kept them until the copy: overlapping glyphs can differ by a little.
    static bool DrawsStraight(bool bloom, const OutputEncoding& encoding)
    {
        return !bloom && encoding.whiteScale <= 0.0f;
    }

    // Blends `coverage` (a single-channel texture of quad.width x quad.height) in the quad's colour
    // into the scene target (or `target`, where the glyphs were drawn straight) at the quad's place,
    // over the glyphs drawn before.
    void DrawTextBlock(ID3D11DeviceContext* context, ID3D11ShaderResourceView* coverage, const TextBlockQuad& quad,
                       DeviceLossNote& loss, ID3D11RenderTargetView* target = nullptr);

    // The post chain from the scene target into `target` (the drawing's size): with `bloom` the
    // bright pass, the blur across and down and the composite at `bloomIntensity`; without it the
    // composite as a plain copy. Returns how many passes it wrote.
    int PostPassList(bool bloom, double bloomIntensity, ID3D11RenderTargetView* target,
                     PostPass (&passes)[kMaxPostPasses]) const;
    // Runs the post chain of PostPassList.
    void DrawPostPasses(ID3D11DeviceContext* context, bool bloom, double bloomIntensity,
                        ID3D11RenderTargetView* target, DeviceLossNote& loss);
    // A post chain step by step, as DrawPostPasses runs it: the state every pass shares (opaque
    // blend, the full-screen vertex shader, the output encoding in its pixel-stage slot), each
    // pass, and the sources unbound after the last. It follows the frame's glyph pass, whose
    // input assembly (no input layout, triangle strips) and sampler it keeps: they are not bound
    // again.
    void BeginPostPasses(ID3D11DeviceContext* context);
    void RunPostPass(ID3D11DeviceContext* context, const PostPass& pass, DeviceLossNote& loss);
    void EndPostPasses(ID3D11DeviceContext* context);

    // Writes the output encoding the final pass applies (hdr_output.h) into its constant buffer.
    void SetOutputEncoding(ID3D11DeviceContext* context, const OutputEncoding& encoding);

private:
    bool CreateShaders(const ShaderBytecode& bytecode);
    bool CreateConstantBuffer(UINT bytes, D3D11_USAGE usage, ComPtr<ID3D11Buffer>& buffer);
    bool CreateConstantBuffers();
    bool CreateBlendStates();
    bool CreateSampler();
    bool CreateRasterizer();
    bool CreateRenderTarget(uint32_t width, uint32_t height, ComPtr<ID3D11Texture2D>& texture,
                            ComPtr<ID3D11RenderTargetView>& rtv, ComPtr<ID3D11ShaderResourceView>& srv);
    // The post passes' running state: the next pass's PostParams buffer and the pixel shader bound.
    int nextPostBuffer_ = 0;
    ID3D11PixelShader* boundPostShader_ = nullptr;
    // The mapped instance buffer's records; null (logged, a loss noted) when it cannot be mapped.
    GFGlyphInstance* MapInstances(ID3D11DeviceContext* context, DeviceLossNote& loss);
    void WriteUniforms(ID3D11DeviceContext* context, const Uniforms& uniforms, DeviceLossNote& loss);
    // Puts the pass's four floats into PostParams buffer `buffer` unless it holds them already.
    void WritePostParams(ID3D11DeviceContext* context, const PostPass& pass, int buffer, DeviceLossNote& loss);
    // Empties the pixel stage's two post-source slots, so a texture read there can be a target.
    void UnbindPostSources(ID3D11DeviceContext* context);
};
