// shader_slots_test.cpp - the shaders' bindings as the compiler sees them: every entry point of the
// embedded shader text, compiled as the renderer compiles it and read back with D3DReflect, binds
// exactly the names the host expects, each in the slot of shader_slots.h, and each constant
// buffer is as large as the host's record for it (uniforms.h).
#include <d3d11shader.h>
#include <d3dcompiler.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/glyph_instances.h"
#include "render/shader_bytecode.h"
#include "render/shader_slots.h"
#include "render/shader_text.h"
#include "render/uniforms.h"

using Microsoft::WRL::ComPtr;

namespace {

// One binding the host makes for an entry point. `bytes` is the host record's size for a
// constant buffer, the element's size for a structured buffer, and 0 otherwise.
struct Binding {
    const char* name;
    D3D_SHADER_INPUT_TYPE type;
    UINT slot;
    size_t bytes;
};

const Binding kUniforms = {"Uniforms", D3D_SIT_CBUFFER, CBUFFER_SLOT_UNIFORMS, sizeof(Uniforms)};
const Binding kInstances = {"insts", D3D_SIT_STRUCTURED, SRV_SLOT_INSTANCES, sizeof(GFGlyphInstance)};
const Binding kAtlas = {"atlasTex", D3D_SIT_TEXTURE, SRV_SLOT_ATLAS, 0};
const Binding kInkRects = {"inkRects", D3D_SIT_STRUCTURED, SRV_SLOT_INK_RECTS, 16};
const Binding kSampler = {"samp", D3D_SIT_SAMPLER, SAMPLER_SLOT_LINEAR, 0};
const Binding kPostParams = {"PostParams", D3D_SIT_CBUFFER, CBUFFER_SLOT_POST_PARAMS, sizeof(PostParams)};
const Binding kOutputParams = {"OutputParams", D3D_SIT_CBUFFER, CBUFFER_SLOT_OUTPUT_PARAMS, sizeof(OutputParams)};
const Binding kPostSource = {"postSrc", D3D_SIT_TEXTURE, SRV_SLOT_POST_SOURCE, 0};
const Binding kPostBlur = {"postBlur", D3D_SIT_TEXTURE, SRV_SLOT_POST_BLUR, 0};

struct EntryPoint {
    const char* name;
    std::vector<Binding> bindings; // everything the shader reads, nothing more
};

// In the order of kShaderEntryPoints.
std::vector<EntryPoint> EntryPoints()
{
    return {
        {"glyph_vertex", {kUniforms, kInstances, kInkRects}},
        {"glyph_fragment", {kUniforms, kAtlas, kSampler}},
        {"fullscreen_vertex", {}},
        {"bloom_threshold", {kPostParams, kPostSource, kSampler}},
        {"bloom_blur", {kPostParams, kPostSource, kSampler}},
        {"bloom_composite", {kPostParams, kOutputParams, kPostSource, kPostBlur, kSampler}},
        {"bloom_composite_sdr", {kPostParams, kPostSource, kPostBlur, kSampler}},
        {"scene_copy_sdr", {kPostSource, kSampler}},
        {"text_block", {kPostParams, kPostSource, kSampler}},
    };
}

TEST(ShaderSlots, EveryEntryPointBindsTheHostsSlotsAndSizes)
{
    const ShaderBytecode* compiled = CompiledShaderBytecode(g_shaderText, g_shaderTextLength);
    ASSERT_NE(compiled, nullptr) << "the embedded shader text does not compile";

    const std::vector<EntryPoint> entryPoints = EntryPoints();
    ASSERT_EQ(entryPoints.size(), size_t(kShaderEntryPointCount));
    for (int n = 0; n < kShaderEntryPointCount; ++n) {
        const EntryPoint& entry = entryPoints[n];
        SCOPED_TRACE(entry.name);
        ASSERT_STREQ(kShaderEntryPoints[n].name, entry.name);
        ID3DBlob* blob = compiled->entryPoint[n].Get();
        ASSERT_NE(blob, nullptr);
        ComPtr<ID3D11ShaderReflection> reflection;
        ASSERT_HRESULT_SUCCEEDED(D3DReflect(blob->GetBufferPointer(), blob->GetBufferSize(),
                                            IID_ID3D11ShaderReflection, &reflection));

        for (const Binding& expected : entry.bindings) {
            SCOPED_TRACE(expected.name);
            D3D11_SHADER_INPUT_BIND_DESC bound = {};
            ASSERT_HRESULT_SUCCEEDED(reflection->GetResourceBindingDescByName(expected.name, &bound));
            EXPECT_EQ(bound.Type, expected.type);
            EXPECT_EQ(bound.BindPoint, expected.slot);
            EXPECT_EQ(bound.BindCount, 1u);
            if (expected.type == D3D_SIT_CBUFFER) {
                D3D11_SHADER_BUFFER_DESC buffer = {};
                ASSERT_HRESULT_SUCCEEDED(reflection->GetConstantBufferByName(expected.name)->GetDesc(&buffer));
                EXPECT_EQ(buffer.Size, expected.bytes);
            }
            if (expected.type == D3D_SIT_STRUCTURED) {
                EXPECT_EQ(bound.NumSamples, expected.bytes); // a structured buffer's stride
            }
        }

        // Nothing bound that the host does not bind.
        D3D11_SHADER_DESC shader = {};
        ASSERT_HRESULT_SUCCEEDED(reflection->GetDesc(&shader));
        EXPECT_EQ(shader.BoundResources, entry.bindings.size());
        for (UINT n = 0; n < shader.BoundResources; ++n) {
            D3D11_SHADER_INPUT_BIND_DESC bound = {};
            ASSERT_HRESULT_SUCCEEDED(reflection->GetResourceBindingDesc(n, &bound));
            bool known = false;
            for (const Binding& expected : entry.bindings)
                known = known || strcmp(bound.Name, expected.name) == 0;
            EXPECT_TRUE(known) << "unexpected binding " << bound.Name << " in slot " << bound.BindPoint;
        }
    }
}

} // namespace
