// renderer_pipeline.cpp - the Renderer's pipeline objects: the six shaders compiled from the
// embedded HLSL, the glyph instance buffer and its view, the two constant buffers, the blend,
// sampler and rasterizer states, and the FP16 scene and half-size bloom targets.
//
// Everything but the colour targets is made once per renderer; the targets follow the window's
// size (renderer_resize.cpp). No depth buffer exists: glyphs blend in instance order.
#include "renderer.h"

#include <d3dcompiler.h>

#include <cstring>

#include "log/log.h"
#include "render_setup.h"
#include "uniforms.h"

// Compiles one entry point of the shader text. On failure logs the compiler's message and returns
// false; warnings on success are not read.
static bool CompileEntry(const char* text, size_t length, const char* entry, const char* profile,
                         Microsoft::WRL::ComPtr<ID3DBlob>& bytecode)
{
    Microsoft::WRL::ComPtr<ID3DBlob> errors;
    HRESULT hr = D3DCompile(text, length, "shaders.hlsl", nullptr, nullptr, entry, profile,
                            D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &bytecode, &errors);
    if (FAILED(hr)) {
        // The blob's text need not end in a NUL; a log line holds at most 2045 characters anyway.
        char message[2048] = "(no message)";
        if (errors && errors->GetBufferSize() > 0) {
            size_t n = errors->GetBufferSize();
            if (n > sizeof(message) - 1)
                n = sizeof(message) - 1;
            memcpy(message, errors->GetBufferPointer(), n);
            message[n] = '\0';
            // The compiler ends its text with a line break; the log adds its own.
            while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r' || message[n - 1] == '\0'))
                message[--n] = '\0';
            if (message[0] == '\0')
                strcpy(message, "(no message)");
        }
        Log("shader '%s' compile failed hr=0x%08lX: %s", entry, static_cast<unsigned long>(hr), message);
        return false;
    }
    return true;
}

bool Renderer::CompileShaders()
{
    // The entry points of the shader text, in the order they are made; each row fills one member.
    const struct {
        const char* entry;
        const char* profile;
        ComPtr<ID3D11VertexShader>* vertexShader; // set for a vs_ profile
        ComPtr<ID3D11PixelShader>* pixelShader;   // set for a ps_ profile
    } kStages[] = {
        {"glyph_vertex", "vs_5_0", &glyphVS_, nullptr},
        {"glyph_fragment", "ps_5_0", nullptr, &glyphPS_},
        {"fullscreen_vertex", "vs_5_0", &fsVS_, nullptr},
        {"bloom_threshold", "ps_5_0", nullptr, &thresholdPS_},
        {"bloom_blur", "ps_5_0", nullptr, &blurPS_},
        {"bloom_composite", "ps_5_0", nullptr, &compositePS_},
    };
    for (const auto& stage : kStages) {
        ComPtr<ID3DBlob> b;
        if (!CompileEntry(shaderText_, shaderTextLength_, stage.entry, stage.profile, b))
            return false;
        if (stage.vertexShader)
            CHECK_HR(device_->CreateVertexShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr,
                                                 stage.vertexShader->ReleaseAndGetAddressOf()));
        else
            CHECK_HR(device_->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr,
                                                stage.pixelShader->ReleaseAndGetAddressOf()));
    }
    return true;
}

bool Renderer::CreateBuffersAndStates()
{
    // Glyph instances: refilled every frame by a discard map, read by instance index.
    {
        D3D11_BUFFER_DESC bd = {};
        bd.ByteWidth = static_cast<UINT>(kInstanceCapacity * sizeof(GFGlyphInstance));
        bd.Usage = D3D11_USAGE_DYNAMIC;
        bd.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        bd.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        bd.StructureByteStride = sizeof(GFGlyphInstance);
        instanceBuf_.Reset();
        CHECK_HR(device_->CreateBuffer(&bd, nullptr, &instanceBuf_));

        D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
        sd.Format = DXGI_FORMAT_UNKNOWN;
        sd.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
        sd.BufferEx.FirstElement = 0;
        sd.BufferEx.NumElements = static_cast<UINT>(kInstanceCapacity);
        sd.BufferEx.Flags = 0;
        instanceSRV_.Reset();
        CHECK_HR(device_->CreateShaderResourceView(instanceBuf_.Get(), &sd, &instanceSRV_));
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
        CHECK_HR(device_->CreateBuffer(&cd, nullptr, &uniformCB_));

        cd.ByteWidth = sizeof(PostParams);
        postCB_.Reset();
        CHECK_HR(device_->CreateBuffer(&cd, nullptr, &postCB_));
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
        CHECK_HR(device_->CreateBlendState(&bl, &blendPremul_));

        // Post passes overwrite their target.
        D3D11_BLEND_DESC bo = {};
        bo.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        blendOpaque_.Reset();
        CHECK_HR(device_->CreateBlendState(&bo, &blendOpaque_));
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
        CHECK_HR(device_->CreateSamplerState(&sm, &sampLinear_));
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
        CHECK_HR(device_->CreateRasterizerState(&rs, &raster_));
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

    const D3D11_TEXTURE2D_DESC td = ColourTargetDesc(DXGI_FORMAT_R16G16B16A16_FLOAT, width, height);
    CHECK_HR(device_->CreateTexture2D(&td, nullptr, &t));
    CHECK_HR(device_->CreateRenderTargetView(t.Get(), nullptr, &rtv));
    CHECK_HR(device_->CreateShaderResourceView(t.Get(), nullptr, &srv));
    return true;
}

// The full-size scene target and two half-size bloom targets used in turn by the blur.
bool Renderer::CreateBloomTargets(uint32_t width, uint32_t height)
{
    if (!CreateRenderTarget(width, height, sceneTex_, sceneRTV_, sceneSRV_))
        return false;
    bloomWidth_ = DrawingSize(width / 2);
    bloomHeight_ = DrawingSize(height / 2);
    for (int n = 0; n < 2; ++n)
        if (!CreateRenderTarget(bloomWidth_, bloomHeight_, bloomTex_[n], bloomRTV_[n], bloomSRV_[n]))
            return false;
    return true;
}
