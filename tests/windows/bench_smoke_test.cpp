// Smoke test of the Wine test bench: the chain the renderer depends on, end to end.
//
// A small shader with the constructs the program's shader uses (a structured buffer indexed by
// SV_InstanceID, a ternary, smoothstep) compiles through D3DCompile, and Direct3D 11 draws
// instanced quads from it into a small target whose pixels are read back and checked. When this
// fails, every rendering test would fail too: look here first.
#include <d3d11.h>
#include <d3dcompiler.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d_test_device.h"
#include "render/gpu_readback.h"

using Microsoft::WRL::ComPtr;

namespace {

// Quads centred on points of clip space, drawn as 4-vertex strips, one instance per quad.
// A quad is full colour when bright > 0.5 and half colour otherwise; its colour fades out with
// smoothstep over the outer part of the quad (fadeStart..1 of the distance from the centre).
const char kShader[] = R"(
struct Quad
{
    float2 centre;
    float  halfSize;
    float  bright;
    float4 colour;
};

StructuredBuffer<Quad> quads : register(t0);

cbuffer Params : register(b0)
{
    float fadeStart;
    float3 padding;
};

struct VertexOut
{
    float4 position : SV_Position;
    float4 colour   : COLOR0;
    float2 local    : TEXCOORD0;
};

VertexOut vs_main(uint vertexId : SV_VertexID, uint instanceId : SV_InstanceID)
{
    Quad q = quads[instanceId];
    float2 corner = float2((vertexId & 1) ? 1.0 : -1.0, (vertexId & 2) ? -1.0 : 1.0);
    VertexOut o;
    o.position = float4(q.centre + corner * q.halfSize, 0.5, 1.0);
    o.colour = q.colour * (q.bright > 0.5 ? 1.0 : 0.5);
    o.local = corner;
    return o;
}

float4 ps_main(VertexOut i) : SV_Target
{
    float d = max(abs(i.local.x), abs(i.local.y));
    float keep = 1.0 - smoothstep(fadeStart, 1.0, d);
    return float4(i.colour.rgb * keep, 1.0);
}
)";

struct Quad {  // the shader's Quad: 32 bytes
    float centreX, centreY, halfSize, bright;
    float r, g, b, a;
};
static_assert(sizeof(Quad) == 32, "the structured buffer's stride");

struct Params {
    float fadeStart;
    float padding[3];
};

constexpr UINT kSize = 64;         // the target is kSize x kSize pixels
constexpr float kHalfSize = 0.25f; // clip space: 8 pixels, so each quad is 16 x 16 pixels
constexpr float kFadeStart = 0.5f;

// Three quads: full red, half-bright green (the ternary), full blue; pixel centres (16, 16),
// (48, 16) and (32, 48).
const Quad kQuads[] = {
    {-0.5f, 0.5f, kHalfSize, 1.0f, 1, 0, 0, 1},
    {0.5f, 0.5f, kHalfSize, 0.0f, 0, 1, 0, 1},
    {0.0f, -0.5f, kHalfSize, 1.0f, 0, 0, 1, 1},
};

struct Rgba {
    int r, g, b, a;
};

struct Compiled {
    HRESULT hr = E_FAIL;
    ComPtr<ID3DBlob> code;
    std::string messages;
};

Compiled Compile(const char* source, const char* entry, const char* profile)
{
    Compiled result;
    ComPtr<ID3DBlob> errors;
    result.hr = D3DCompile(source, std::strlen(source), "bench_smoke.hlsl", nullptr, nullptr, entry,
                           profile, D3DCOMPILE_ENABLE_STRICTNESS, 0, &result.code, &errors);
    if (errors)
        result.messages.assign(static_cast<const char*>(errors->GetBufferPointer()),
                               errors->GetBufferSize());
    return result;
}

// The bench loads its own HLSL compiler, because Wine's is too old for these shaders.
constexpr char kCompilerHint[] =
    "; is the bench's d3dcompiler_47.dll in the prefix with WINEDLLOVERRIDES=d3dcompiler_47=n?";

TEST(BenchCompiler, CompilesTheConstructsTheRendererUses)
{
    for (const auto& [entry, profile] : {std::pair{"vs_main", "vs_5_0"}, std::pair{"ps_main", "ps_5_0"}}) {
        Compiled compiled = Compile(kShader, entry, profile);
        ASSERT_TRUE(SUCCEEDED(compiled.hr)) << entry << ": hr 0x" << std::hex << compiled.hr << " "
                                            << compiled.messages << kCompilerHint;
        EXPECT_GT(compiled.code->GetBufferSize(), 0u);
    }
}

TEST(BenchCompiler, RejectsABrokenShaderWithAMessage)
{
    Compiled compiled =
        Compile("float4 ps_main() : SV_Target { return undefined_colour; }", "ps_main", "ps_5_0");
    EXPECT_TRUE(FAILED(compiled.hr));
    EXPECT_NE(compiled.messages.find("undefined_colour"), std::string::npos) << compiled.messages;
}

class BenchDrawing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateTestDevice(device_, ctx_)) << "no Direct3D 11 device"; }

    // Draws kQuads into a fresh kSize x kSize target and returns its pixels, row by row.
    std::vector<Rgba> Draw()
    {
        Compiled vs = Compile(kShader, "vs_main", "vs_5_0");
        Compiled ps = Compile(kShader, "ps_main", "ps_5_0");
        EXPECT_TRUE(SUCCEEDED(vs.hr) && SUCCEEDED(ps.hr)) << vs.messages << ps.messages << kCompilerHint;
        if (FAILED(vs.hr) || FAILED(ps.hr))
            return {};
        ComPtr<ID3D11VertexShader> vertexShader;
        ComPtr<ID3D11PixelShader> pixelShader;
        Check(device_->CreateVertexShader(vs.code->GetBufferPointer(), vs.code->GetBufferSize(), nullptr,
                                          &vertexShader),
              "CreateVertexShader");
        Check(device_->CreatePixelShader(ps.code->GetBufferPointer(), ps.code->GetBufferSize(), nullptr,
                                         &pixelShader),
              "CreatePixelShader");

        // The quads, as the renderer hands over its glyph instances: a structured buffer's view.
        D3D11_BUFFER_DESC bd = {};
        bd.ByteWidth = sizeof(kQuads);
        bd.Usage = D3D11_USAGE_DEFAULT;
        bd.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        bd.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        bd.StructureByteStride = sizeof(Quad);
        D3D11_SUBRESOURCE_DATA quadData = {kQuads, 0, 0};
        ComPtr<ID3D11Buffer> quadBuffer;
        Check(device_->CreateBuffer(&bd, &quadData, &quadBuffer), "CreateBuffer (quads)");
        D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
        sd.Format = DXGI_FORMAT_UNKNOWN;
        sd.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
        sd.BufferEx.NumElements = 3;
        ComPtr<ID3D11ShaderResourceView> quadView;
        Check(device_->CreateShaderResourceView(quadBuffer.Get(), &sd, &quadView), "CreateShaderResourceView");

        Params params = {kFadeStart, {0, 0, 0}};
        D3D11_BUFFER_DESC cd = {};
        cd.ByteWidth = sizeof(Params);
        cd.Usage = D3D11_USAGE_DEFAULT;
        cd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        D3D11_SUBRESOURCE_DATA paramData = {&params, 0, 0};
        ComPtr<ID3D11Buffer> paramBuffer;
        Check(device_->CreateBuffer(&cd, &paramData, &paramBuffer), "CreateBuffer (params)");

        const CD3D11_TEXTURE2D_DESC td(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, /*arraySize*/ 1, /*mipLevels*/ 1,
                                       D3D11_BIND_RENDER_TARGET);
        ComPtr<ID3D11Texture2D> target;
        Check(device_->CreateTexture2D(&td, nullptr, &target), "CreateTexture2D (target)");
        ComPtr<ID3D11RenderTargetView> targetView;
        Check(device_->CreateRenderTargetView(target.Get(), nullptr, &targetView), "CreateRenderTargetView");
        const CD3D11_TEXTURE2D_DESC stagingDesc = StagingDesc(td.Format, kSize, kSize);
        ComPtr<ID3D11Texture2D> staging;
        Check(device_->CreateTexture2D(&stagingDesc, nullptr, &staging), "CreateTexture2D (staging)");

        // The quad's corner order gives counter-clockwise triangles: default culling would drop them.
        D3D11_RASTERIZER_DESC rd = {};
        rd.FillMode = D3D11_FILL_SOLID;
        rd.CullMode = D3D11_CULL_NONE;
        rd.DepthClipEnable = TRUE;
        ComPtr<ID3D11RasterizerState> rasterizer;
        Check(device_->CreateRasterizerState(&rd, &rasterizer), "CreateRasterizerState");
        if (HasFailure())
            return {};

        const float black[4] = {0, 0, 0, 1};
        ctx_->ClearRenderTargetView(targetView.Get(), black);
        ctx_->OMSetRenderTargets(1, targetView.GetAddressOf(), nullptr);
        D3D11_VIEWPORT viewport = {0, 0, float(kSize), float(kSize), 0, 1};
        ctx_->RSSetViewports(1, &viewport);
        ctx_->RSSetState(rasterizer.Get());
        ctx_->IASetInputLayout(nullptr);
        ctx_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        ctx_->VSSetShader(vertexShader.Get(), nullptr, 0);
        ctx_->VSSetShaderResources(0, 1, quadView.GetAddressOf());
        ctx_->PSSetShader(pixelShader.Get(), nullptr, 0);
        ctx_->PSSetConstantBuffers(0, 1, paramBuffer.GetAddressOf());
        ctx_->DrawInstanced(4, 3, 0, 0);

        std::vector<uint8_t> bytes;
        DeviceLossNote loss;
        EXPECT_TRUE(ReadBackTexture(ctx_.Get(), target.Get(), 0, staging.Get(), 4, bytes, loss)) << "read-back";
        std::vector<Rgba> pixels;
        for (size_t n = 0; n + 3 < bytes.size(); n += 4)
            pixels.push_back({bytes[n], bytes[n + 1], bytes[n + 2], bytes[n + 3]});
        return pixels;
    }

    static void Check(HRESULT hr, const char* step)
    {
        EXPECT_TRUE(SUCCEEDED(hr)) << step << ": 0x" << std::hex << hr;
    }

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> ctx_;
};

// The brightness the pixel shader keeps at a pixel centre dx pixels from the quad's centre.
float Keep(float dxPixels, float dyPixels)
{
    const float halfPixels = kHalfSize * kSize / 2;
    float d = std::fmax(std::fabs(dxPixels), std::fabs(dyPixels)) / halfPixels;
    float t = std::fmin(std::fmax((d - kFadeStart) / (1 - kFadeStart), 0.0f), 1.0f);
    return 1 - t * t * (3 - 2 * t);
}

TEST_F(BenchDrawing, InstancedQuadsFromAStructuredBufferLandWithTheirColours)
{
    std::vector<Rgba> pixels = Draw();
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    auto at = [&](int x, int y) { return pixels[y * kSize + x]; };
    auto expectNear = [](Rgba got, Rgba want, const char* what) {
        EXPECT_NEAR(got.r, want.r, 3) << what;
        EXPECT_NEAR(got.g, want.g, 3) << what;
        EXPECT_NEAR(got.b, want.b, 3) << what;
    };

    // Quad centres: full red, green at half brightness (the ternary), full blue.
    expectNear(at(16, 16), {255, 0, 0, 255}, "centre of the red quad");
    expectNear(at(48, 16), {0, 128, 0, 255}, "centre of the half-bright green quad");
    expectNear(at(32, 48), {0, 0, 255, 255}, "centre of the blue quad");
    // Pixel centre (9.5, 16.5) lies 6.5 pixels left of the red quad's centre (16, 16):
    // in the smoothstep fade.
    expectNear(at(9, 16), {int(std::lround(255 * Keep(-6.5f, 0.5f))), 0, 0, 255}, "fading edge");
    EXPECT_GT(at(9, 16).r, 20);
    EXPECT_LT(at(9, 16).r, 235);

    // Each quad covers exactly its 16 x 16 pixels; everything else keeps the clear colour.
    int lit = 0;
    for (const Rgba& p : pixels)
        lit += (p.r | p.g | p.b) != 0;
    EXPECT_EQ(lit, 3 * 16 * 16);
    expectNear(at(32, 32), {0, 0, 0, 255}, "between the quads");
    expectNear(at(0, 63), {0, 0, 0, 255}, "corner");
}

}  // namespace
