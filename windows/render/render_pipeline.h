// render_pipeline.h - how a renderer draws a frame into a target: the glyph pass (every glyph
// instance in one instanced draw into an FP16 scene target) and the post passes (the bloom at
// quarter size and the composite that writes the final picture, or a plain copy without bloom).
//
// Owns everything those passes draw with, all bound to one device: the six shaders (made from
// bytecode compiled once per process, shader_bytecode.h), the glyph instance buffer and its view,
// the constant buffers, the blend, sampler and rasterizer states, and the scene and bloom targets.
// It draws into whatever final target it is given (a swap chain's back buffer, a headless picture,
// or a test's texture) and knows nothing of windows or the simulation: the caller fills the
// instances and gives the frame's Uniforms.
//
// Lifecycle: Create (device objects) and CreateTargets (size objects: at the first creation and at
// every new size), then frames; Release lets go of everything bound to the device, after which
// Create and CreateTargets make it again (a rebuilt device). Failure: Create and CreateTargets log
// the failed call and return false; a frame's failed Map is logged, notes a lost device in the
// given DeviceLossNote (resource_map.h) and leaves the data of the frame before.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>

#include "core/gfcore.h"
#include "device_loss.h"
#include "hdr_output.h"
#include "render_targets.h"
#include "shader_bytecode.h"
#include "shader_entry_points.h"
#include "uniforms.h"

class RenderPipeline {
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
    static constexpr int kMaxPostPasses = 4;

    // The shaders of `bytecode`, the instance buffer (kMinInstanceCapacity records), the constant
    // buffers (the output block holding `encoding`) and the states, on `device`.
    bool Create(ID3D11Device* device, ID3D11DeviceContext* context, const ShaderBytecode& bytecode,
                const OutputEncoding& encoding);
    // The full-size scene target and the two quarter-size bloom targets for a width x height
    // drawing, replacing those of another size.
    bool CreateTargets(ID3D11Device* device, uint32_t width, uint32_t height);
    // Lets go of everything bound to the device, targets included.
    void Release();

    // A new instance buffer of `records` records in place of the old one, which stays on failure.
    bool CreateInstanceBuffer(ID3D11Device* device, int32_t records);
    // The records the instance buffer holds, and how many the last fill wrote.
    int32_t InstanceCapacity() const { return objects_.instanceCapacity; }
    int32_t InstanceCount() const { return objects_.instanceCount; }

    // Maps the instance buffer and lets `fill(records, capacity)` write the frame's glyphs straight
    // into it, returning how many it wrote. A failed map keeps the last frame's count.
    template <class Fill> void FillInstances(ID3D11DeviceContext* context, DeviceLossNote& loss, Fill&& fill)
    {
        GFGlyphInstance* records = MapInstances(context, loss);
        if (!records)
            return;
        objects_.instanceCount = fill(records, objects_.instanceCapacity);
        context->Unmap(objects_.instanceBuffer.Get(), 0);
    }
    // Uploads `uniforms` and draws the filled instances into the scene target, sampling `atlas`
    // (null: the glyphs are solid quads, which the uniforms must say).
    void DrawGlyphPass(ID3D11DeviceContext* context, const Uniforms& uniforms, ID3D11ShaderResourceView* atlas,
                       DeviceLossNote& loss);

    // The post chain from the scene target into `target` (the drawing's size): with `bloom` the
    // bright pass, the blur across and down and the composite at `bloomIntensity`; without it the
    // composite as a plain copy. Returns how many passes it wrote.
    int PostPassList(bool bloom, double bloomIntensity, ID3D11RenderTargetView* target,
                     PostPass (&passes)[kMaxPostPasses]) const;
    // Runs the post chain of PostPassList.
    void DrawPostPasses(ID3D11DeviceContext* context, bool bloom, double bloomIntensity,
                        ID3D11RenderTargetView* target, DeviceLossNote& loss);
    // A post chain step by step, as DrawPostPasses runs it: the state every pass shares (opaque
    // blend, no input layout, the output encoding in its pixel-stage slot), each pass, and the
    // sources unbound after the last.
    void BeginPostPasses(ID3D11DeviceContext* context);
    void RunPostPass(ID3D11DeviceContext* context, const PostPass& pass, DeviceLossNote& loss);
    void EndPostPasses(ID3D11DeviceContext* context);

    // Writes the output encoding the final pass applies (hdr_output.h) into its constant buffer.
    void SetOutputEncoding(ID3D11DeviceContext* context, const OutputEncoding& encoding);

private:
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;

    bool CreateShaders(ID3D11Device* device, const ShaderBytecode& bytecode);
    bool CreateConstantBuffers(ID3D11Device* device);
    bool CreateBlendStates(ID3D11Device* device);
    bool CreateSampler(ID3D11Device* device);
    bool CreateRasterizer(ID3D11Device* device);
    // The mapped instance buffer's records; null (logged, a loss noted) when it cannot be mapped.
    GFGlyphInstance* MapInstances(ID3D11DeviceContext* context, DeviceLossNote& loss);
    void WriteUniforms(ID3D11DeviceContext* context, const Uniforms& uniforms, DeviceLossNote& loss);
    void WritePostParams(ID3D11DeviceContext* context, const PostPass& pass, DeviceLossNote& loss);
    // Empties the pixel stage's two post-source slots, so a texture read there can be a target.
    void UnbindPostSources(ID3D11DeviceContext* context);

    // The size objects (CreateTargets): the full-size scene, and quarter-size targets of which the
    // bright pass writes 0 and the blur goes 0 -> 1 -> 0.
    struct Targets {
        ColourTarget scene;
        ColourTarget bloom[2];
        uint32_t width = 1, height = 1;           // the scene's
        uint32_t bloomWidth = 1, bloomHeight = 1; // the bloom targets'
    };
    // Everything bound to the device, in the order it is made (device_objects.h).
    struct DeviceObjects {
        Targets targets;
        PipelineShaders shaders;
        ComPtr<ID3D11Buffer> instanceBuffer;
        ComPtr<ID3D11ShaderResourceView> instanceView;
        int32_t instanceCapacity = 0; // records instanceBuffer holds
        int32_t instanceCount = 0;    // records the last fill wrote
        ComPtr<ID3D11Buffer> uniforms, postParams;
        ComPtr<ID3D11Buffer> outputParams; // final pass, pixel stage slot 1: the output encoding
        ComPtr<ID3D11BlendState> blendPremultiplied, blendOpaque;
        ComPtr<ID3D11SamplerState> linearSampler;
        ComPtr<ID3D11RasterizerState> rasterizer;
    };
    DeviceObjects objects_;
};
