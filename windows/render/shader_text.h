// shader_text.h - the renderer's HLSL source (shaders/shaders.hlsl) and the one header it includes
// (shader_slots.h), embedded into the executable at build time by cmake/EmbedText.cmake as
// NUL-terminated strings.
#pragma once

#include <cstddef>

extern const char g_shaderText[];
extern const size_t g_shaderTextLength; // without the terminating NUL

// The text of shader_slots.h, which the compiler is handed for the shader's #include.
extern const char g_shaderSlotsText[];
extern const size_t g_shaderSlotsTextLength; // without the terminating NUL
