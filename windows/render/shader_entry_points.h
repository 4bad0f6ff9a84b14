// shader_entry_points.h - the entry points of shaders/shaders.hlsl in one table: each one's
// name, profile and the shader object it becomes in a renderer's PipelineShaders. The bytecode
// cache compiles them in this order (shader_bytecode.h); the pipeline creates the objects from it.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

// A renderer's shader objects, made on its own device.
struct PipelineShaders {
    Microsoft::WRL::ComPtr<ID3D11VertexShader> glyphVertex;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> glyphFragment;
    Microsoft::WRL::ComPtr<ID3D11VertexShader> fullscreenVertex;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> bloomThreshold, bloomBlur, bloomComposite;
    // The final pass for an 8-bit chain, which needs no output encoding: with the glow, without it.
    Microsoft::WRL::ComPtr<ID3D11PixelShader> bloomCompositeSdr, sceneCopySdr;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> textBlock;
};

// Exactly one of vertexShader and pixelShader is set.
struct ShaderEntryPoint {
    const char* name;
    const char* profile;
    Microsoft::WRL::ComPtr<ID3D11VertexShader> PipelineShaders::*vertexShader;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> PipelineShaders::*pixelShader;
};

constexpr int kShaderEntryPointCount = 9;

inline constexpr ShaderEntryPoint kShaderEntryPoints[kShaderEntryPointCount] = {
    {"glyph_vertex", "vs_5_0", &PipelineShaders::glyphVertex, nullptr},
    {"glyph_fragment", "ps_5_0", nullptr, &PipelineShaders::glyphFragment},
    {"fullscreen_vertex", "vs_5_0", &PipelineShaders::fullscreenVertex, nullptr},
    {"bloom_threshold", "ps_5_0", nullptr, &PipelineShaders::bloomThreshold},
    {"bloom_blur", "ps_5_0", nullptr, &PipelineShaders::bloomBlur},
    {"bloom_composite", "ps_5_0", nullptr, &PipelineShaders::bloomComposite},
    {"bloom_composite_sdr", "ps_5_0", nullptr, &PipelineShaders::bloomCompositeSdr},
    {"scene_copy_sdr", "ps_5_0", nullptr, &PipelineShaders::sceneCopySdr},
    {"text_block", "ps_5_0", nullptr, &PipelineShaders::textBlock},
};
