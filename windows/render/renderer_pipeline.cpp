// renderer_pipeline.cpp - the Renderer's pipeline objects: the six shaders made from the embedded
// HLSL's bytecode (compiled once per process), the glyph instance buffer and its view, the
// constant buffers, the blend, sampler and rasterizer states, and the FP16 scene and quarter-size
// bloom targets.
//
// Everything but the colour targets is made once per renderer; the targets follow the window's
// size (renderer_resize.cpp). No depth buffer exists: glyphs blend in instance order.
#include "renderer.h"

#include "log/log.h"
#include "shader_bytecode.h"
#include "palette.h"
#include "uniforms.h"

namespace {

// The most glyph instances one frame can draw.
constexpr UINT kInstanceCapacity = 65536;

} // namespace

// The bytecode is compiled once per process (shader_bytecode.cpp); the shader objects belong to
// this renderer's device.
bool Renderer::CompileShaders()
{
    const ShaderBytecode* code = CompiledShaderBytecode(shaderText_, shaderTextLength_);
    if (!code)
        return false;
    HRESULT hr;
    ID3DBlob* b = code->glyphVertex.Get();
    glyphVS_.Reset();
    hr = device_->CreateVertexShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &glyphVS_);
    if (FAILED(hr)) {
        LogHr("device_->CreateVertexShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &glyphVS_)", hr);
        return false;
    }
    b = code->glyphFragment.Get();
    glyphPS_.Reset();
    hr = device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &glyphPS_);
    if (FAILED(hr)) {
        LogHr("device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &glyphPS_)", hr);
        return false;
    }
    b = code->fullscreenVertex.Get();
    fsVS_.Reset();
    hr = device_->CreateVertexShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &fsVS_);
    if (FAILED(hr)) {
        LogHr("device_->CreateVertexShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &fsVS_)", hr);
        return false;
    }
    b = code->bloomThreshold.Get();
    thresholdPS_.Reset();
    hr = device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &thresholdPS_);
    if (FAILED(hr)) {
        LogHr("device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &thresholdPS_)", hr);
        return false;
    }
    b = code->bloomBlur.Get();
    blurPS_.Reset();
    hr = device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &blurPS_);
    if (FAILED(hr)) {
        LogHr("device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &blurPS_)", hr);
        return false;
    }
    b = code->bloomComposite.Get();
    compositePS_.Reset();
    hr = device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &compositePS_);
    if (FAILED(hr)) {
        LogHr("device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &compositePS_)", hr);
        return false;
    }
    return true;
}

bool Renderer::CreateBuffersAndStates()
{
    HRESULT hr;

    // Glyph instances: refilled every frame by a discard map, read by instance index.
    {
        D3D11_BUFFER_DESC bd = {};
        bd.ByteWidth = kInstanceCapacity * sizeof(GFGlyphInstance);
        bd.Usage = D3D11_USAGE_DYNAMIC;
        bd.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        bd.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        bd.StructureByteStride = sizeof(GFGlyphInstance);
        instanceBuf_.Reset();
        hr = device_->CreateBuffer(&bd, nullptr, &instanceBuf_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBuffer(&bd, nullptr, &instanceBuf_)", hr);
            return false;
        }

        D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
        sd.Format = DXGI_FORMAT_UNKNOWN;
        sd.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
        sd.BufferEx.FirstElement = 0;
        sd.BufferEx.NumElements = kInstanceCapacity;
        sd.BufferEx.Flags = 0;
        instanceSRV_.Reset();
        hr = device_->CreateShaderResourceView(instanceBuf_.Get(), &sd, &instanceSRV_);
        if (FAILED(hr)) {
            LogHr("device_->CreateShaderResourceView(instanceBuf_.Get(), &sd, &instanceSRV_)", hr);
            return false;
        }
    }

    // Constant buffers: Uniforms (144 bytes) and PostParams (16 bytes).
    {
        D3D11_BUFFER_DESC cd = {};
        cd.ByteWidth = sizeof(Uniforms);
        cd.Usage = D3D11_USAGE_DYNAMIC;
        cd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        cd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        cd.MiscFlags = 0;
        cd.StructureByteStride = 0;
        uniformCB_.Reset();
        hr = device_->CreateBuffer(&cd, nullptr, &uniformCB_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBuffer(&cd, nullptr, &uniformCB_)", hr);
            return false;
        }

        cd.ByteWidth = sizeof(PostParams);
        postCB_.Reset();
        hr = device_->CreateBuffer(&cd, nullptr, &postCB_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBuffer(&cd, nullptr, &postCB_)", hr);
            return false;
        }
    }

    // The palette's map and the output encoding change only with the settings or the display:
    // written when they change, not every frame.
    {
        const PaletteParams palette = MakePaletteParams(settings_.palette, settings_.customColor);
        D3D11_BUFFER_DESC pd = {};
        pd.ByteWidth = sizeof(PaletteParams);
        pd.Usage = D3D11_USAGE_DEFAULT;
        pd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        pd.CPUAccessFlags = 0;
        pd.MiscFlags = 0;
        pd.StructureByteStride = 0;
        D3D11_SUBRESOURCE_DATA initial = {};
        initial.pSysMem = &palette;
        paletteCB_.Reset();
        hr = device_->CreateBuffer(&pd, &initial, &paletteCB_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBuffer(&pd, &initial, &paletteCB_)", hr);
            return false;
        }
        paletteInBuffer_ = settings_.palette;
        customColorInBuffer_ = settings_.customColor;

        const OutputParams output = {outputEncoding_.whiteScale, outputEncoding_.peak, 0.0f, 0.0f};
        pd.ByteWidth = sizeof(OutputParams);
        initial.pSysMem = &output;
        outputCB_.Reset();
        hr = device_->CreateBuffer(&pd, &initial, &outputCB_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBuffer(&pd, &initial, &outputCB_)", hr);
            return false;
        }
    }

    // Premultiplied alpha for the glyphs: ONE * src + INV_SRC_ALPHA * dst.
    {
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
        hr = device_->CreateBlendState(&bl, &blendPremul_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBlendState(&bl, &blendPremul_)", hr);
            return false;
        }

        // Post passes overwrite their target.
        D3D11_BLEND_DESC bo = {};
        bo.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        blendOpaque_.Reset();
        hr = device_->CreateBlendState(&bo, &blendOpaque_);
        if (FAILED(hr)) {
            LogHr("device_->CreateBlendState(&bo, &blendOpaque_)", hr);
            return false;
        }
    }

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
        hr = device_->CreateSamplerState(&sm, &sampLinear_);
        if (FAILED(hr)) {
            LogHr("device_->CreateSamplerState(&sm, &sampLinear_)", hr);
            return false;
        }
    }

    // No culling: the quad's corner order gives counter-clockwise triangles.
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
        hr = device_->CreateRasterizerState(&rs, &raster_);
        if (FAILED(hr)) {
            LogHr("device_->CreateRasterizerState(&rs, &raster_)", hr);
            return false;
        }
    }
    return true;
}

// An FP16 colour target: keeps the values above 1 that bright glyphs write for the bloom.
bool Renderer::CreateRenderTarget(uint32_t width, uint32_t height, ComPtr<ID3D11Texture2D>& t,
                                  ComPtr<ID3D11RenderTargetView>& rtv, ComPtr<ID3D11ShaderResourceView>& srv)
{
    srv.Reset();
    rtv.Reset();
    t.Reset();

    D3D11_TEXTURE2D_DESC td = {};
    td.Width = width;
    td.Height = height;
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    td.SampleDesc.Count = 1;
    td.SampleDesc.Quality = 0;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    td.CPUAccessFlags = 0;
    td.MiscFlags = 0;
    HRESULT hr = device_->CreateTexture2D(&td, nullptr, &t);
    if (FAILED(hr)) {
        LogHr("device_->CreateTexture2D(&td, nullptr, &t)", hr);
        return false;
    }
    hr = device_->CreateRenderTargetView(t.Get(), nullptr, &rtv);
    if (FAILED(hr)) {
        LogHr("device_->CreateRenderTargetView(t.Get(), nullptr, &rtv)", hr);
        return false;
    }
    hr = device_->CreateShaderResourceView(t.Get(), nullptr, &srv);
    if (FAILED(hr)) {
        LogHr("device_->CreateShaderResourceView(t.Get(), nullptr, &srv)", hr);
        return false;
    }
    return true;
}

// The full-size scene target and two quarter-size bloom targets used in turn by the blur.
bool Renderer::CreateBloomTargets(uint32_t width, uint32_t height)
{
    if (!CreateRenderTarget(width, height, sceneTex_, sceneRTV_, sceneSRV_))
        return false;
    bloomWidth_ = width / 4 ? width / 4 : 1;
    bloomHeight_ = height / 4 ? height / 4 : 1;
    for (int n = 0; n < 2; ++n)
        if (!CreateRenderTarget(bloomWidth_, bloomHeight_, bloomTex_[n], bloomRTV_[n], bloomSRV_[n]))
            return false;
    return true;
}

void Renderer::WritePaletteParams()
{
    const PaletteParams palette = MakePaletteParams(settings_.palette, settings_.customColor);
    ctx_->UpdateSubresource(paletteCB_.Get(), 0, nullptr, &palette, 0, 0);
    paletteInBuffer_ = settings_.palette;
    customColorInBuffer_ = settings_.customColor;
}

void Renderer::SetOutputEncoding(const OutputEncoding& encoding)
{
    outputEncoding_ = encoding;
    const OutputParams output = {encoding.whiteScale, encoding.peak, 0.0f, 0.0f};
    ctx_->UpdateSubresource(outputCB_.Get(), 0, nullptr, &output, 0, 0);
}
