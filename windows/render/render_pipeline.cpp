// render_pipeline.cpp - the pipeline's objects: the shaders of shader_entry_points.h made from
// the process's bytecode, the glyph instance buffer and its view, the constant buffers, the blend,
// sampler and rasterizer states, and the FP16 scene and quarter-size bloom targets.
//
// Everything but the targets is made once per device; the targets follow the drawing's size. No
// depth buffer exists: glyphs blend in instance order.
#include "render_pipeline.h"

#include "device_objects.h"
#include "glyph_instances.h"
#include "log/log.h"
#include "render_targets.h"

bool RenderPipeline::Create(ID3D11DeviceContext* context, const ShaderBytecode& bytecode,
                            const OutputEncoding& encoding)
{
    if (!CreateShaders(bytecode) || !CreateInstanceBuffer(kMinInstanceCapacity) || !CreateConstantBuffers())
        return false;
    SetOutputEncoding(context, encoding);
    return CreateBlendStates() && CreateSampler() && CreateRasterizer();
}

void RenderPipeline::Release()
{
    ReleaseAll(static_cast<PipelineDeviceObjects&>(*this));
}

// The shader objects belong to this pipeline's device.
bool RenderPipeline::CreateShaders(const ShaderBytecode& bytecode)
{
    for (int n = 0; n < kShaderEntryPointCount; ++n) {
        const ShaderEntryPoint& entry = kShaderEntryPoints[n];
        ID3DBlob* b = bytecode.entryPoint[n].Get();
        if (entry.vertexShader)
            CHECK_HR(device_->CreateVertexShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr,
                                                 (shaders_.*entry.vertexShader).ReleaseAndGetAddressOf()));
        else
            CHECK_HR(device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr,
                                                (shaders_.*entry.pixelShader).ReleaseAndGetAddressOf()));
    }
    return true;
}

// Glyph instances: refilled every frame by a discard map, read by instance index.
bool RenderPipeline::CreateInstanceBuffer(int32_t records)
{
    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = static_cast<UINT>(records) * static_cast<UINT>(sizeof(GFGlyphInstance));
    bd.Usage = D3D11_USAGE_DYNAMIC;
    bd.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    bd.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    bd.StructureByteStride = sizeof(GFGlyphInstance);
    ComPtr<ID3D11Buffer> buffer;
    CHECK_HR(device_->CreateBuffer(&bd, nullptr, &buffer));

    D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
    sd.Format = DXGI_FORMAT_UNKNOWN;
    sd.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    sd.BufferEx.FirstElement = 0;
    sd.BufferEx.NumElements = static_cast<UINT>(records);
    sd.BufferEx.Flags = 0;
    ComPtr<ID3D11ShaderResourceView> view;
    CHECK_HR(device_->CreateShaderResourceView(buffer.Get(), &sd, &view));
    instanceBuf_ = buffer;
    instanceSRV_ = view;
    instanceCapacity_ = records;
    return true;
}

// A dynamic buffer is mapped and rewritten by the CPU; a default one is updated in place.
bool RenderPipeline::CreateConstantBuffer(UINT bytes, D3D11_USAGE usage, ComPtr<ID3D11Buffer>& buffer)
{
    D3D11_BUFFER_DESC cd = {};
    cd.ByteWidth = bytes;
    cd.Usage = usage;
    cd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    cd.CPUAccessFlags = usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    cd.MiscFlags = 0;
    cd.StructureByteStride = 0;
    buffer.Reset();
    CHECK_HR(device_->CreateBuffer(&cd, nullptr, &buffer));
    return true;
}

// Uniforms change every frame; a pass's PostParams with the size or the glow's intensity, when
// they are mapped and rewritten; the output encoding only with the display, so it is written when
// it is set.
bool RenderPipeline::CreateConstantBuffers()
{
    if (!CreateConstantBuffer(sizeof(Uniforms), D3D11_USAGE_DYNAMIC, uniformCB_) ||
        !CreateConstantBuffer(sizeof(OutputParams), D3D11_USAGE_DEFAULT, outputCB_))
        return false;
    for (int n = 0; n <= kTextBlockParamBuffer; ++n) {
        if (!CreateConstantBuffer(sizeof(PostParams), D3D11_USAGE_DYNAMIC, postCB_[n]))
            return false;
        postHeldKnown_[n] = false;
    }
    return true;
}

bool RenderPipeline::CreateBlendStates()
{
    // Premultiplied alpha for the glyphs: ONE * src + INV_SRC_ALPHA * dst.
    D3D11_BLEND_DESC bl = {};
    bl.AlphaToCoverageEnable = FALSE;
    bl.IndependentBlendEnable = FALSE;
    bl.RenderTarget[0].BlendEnable = TRUE;
    bl.RenderTarget[0].SrcBlend = D3D11_BLEND_ONE;
    bl.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    bl.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    bl.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    bl.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    bl.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    bl.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    blendPremul_.Reset();
    CHECK_HR(device_->CreateBlendState(&bl, &blendPremul_));

    // Post passes overwrite their target.
    D3D11_BLEND_DESC bo = {};
    bo.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    blendOpaque_.Reset();
    CHECK_HR(device_->CreateBlendState(&bo, &blendOpaque_));
    return true;
}

bool RenderPipeline::CreateSampler()
{
    D3D11_SAMPLER_DESC sm = {};
    sm.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sm.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    sm.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    sm.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sm.MipLODBias = 0.0f;
    sm.MaxAnisotropy = 0;
    sm.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(0);
    sm.BorderColor[0] = sm.BorderColor[1] = sm.BorderColor[2] = sm.BorderColor[3] = 0.0f;
    sm.MinLOD = 0.0f;
    sm.MaxLOD = D3D11_FLOAT32_MAX;
    sampLinear_.Reset();
    CHECK_HR(device_->CreateSamplerState(&sm, &sampLinear_));
    return true;
}

// No culling: the quad's corner order gives counter-clockwise triangles.
bool RenderPipeline::CreateRasterizer()
{
    D3D11_RASTERIZER_DESC rs = {};
    rs.FillMode = D3D11_FILL_SOLID;
    rs.CullMode = D3D11_CULL_NONE;
    rs.FrontCounterClockwise = FALSE;
    rs.DepthBias = 0;
    rs.DepthBiasClamp = 0.0f;
    rs.SlopeScaledDepthBias = 0.0f;
    rs.DepthClipEnable = TRUE;
    rs.ScissorEnable = FALSE;
    rs.MultisampleEnable = FALSE;
    rs.AntialiasedLineEnable = FALSE;
    raster_.Reset();
    CHECK_HR(device_->CreateRasterizerState(&rs, &raster_));
    return true;
}

// An FP16 colour target: keeps the values above 1 that bright glyphs write for the bloom. The old
// one goes before the new one is made: a resize never holds both sizes at once.
bool RenderPipeline::CreateRenderTarget(uint32_t width, uint32_t height, ComPtr<ID3D11Texture2D>& t,
                                        ComPtr<ID3D11RenderTargetView>& rtv, ComPtr<ID3D11ShaderResourceView>& srv)
{
    srv.Reset();
    rtv.Reset();
    t.Reset();

    const D3D11_TEXTURE2D_DESC td = ColourTargetDesc(DXGI_FORMAT_R16G16B16A16_FLOAT, width, height);
    CHECK_HR(device_->CreateTexture2D(&td, nullptr, &t));
    CHECK_HR(device_->CreateRenderTargetView(t.Get(), nullptr, &rtv));
    CHECK_HR(device_->CreateShaderResourceView(t.Get(), nullptr, &srv));
    return true;
}

// The full-size scene target and two quarter-size bloom targets used in turn by the blur.
bool RenderPipeline::CreateTargets(uint32_t width, uint32_t height, bool scene)
{
    ReleaseAll(static_cast<PipelineSizeObjects&>(*this));
    width_ = width;
    height_ = height;
    if (!scene)
        return true;
    if (!CreateRenderTarget(width, height, sceneTex_, sceneRTV_, sceneSRV_))
        return false;
    bloomWidth_ = DrawingSize(width / 4);
    bloomHeight_ = DrawingSize(height / 4);
    for (int n = 0; n < 2; ++n)
        if (!CreateRenderTarget(bloomWidth_, bloomHeight_, bloomTex_[n], bloomRTV_[n], bloomSRV_[n]))
            return false;
    return true;
}

void RenderPipeline::SetOutputEncoding(ID3D11DeviceContext* context, const OutputEncoding& encoding)
{
    const OutputParams output = {encoding.whiteScale, encoding.peak, 0.0f, 0.0f};
    context->UpdateSubresource(outputCB_.Get(), 0, nullptr, &output, 0, 0);
    // As the shader decides: a white scale of 0 or less passes values unchanged.
    encodesOutput_ = !(encoding.whiteScale <= 0.0f);
}
