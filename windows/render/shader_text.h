// shader_text.h - the renderer's HLSL source (shaders/shaders.hlsl), embedded into the executable
// at build time by cmake/EmbedText.cmake as one NUL-terminated string.
#pragma once

#include <cstddef>

extern const char g_shaderText[];
extern const size_t g_shaderTextLength; // without the terminating NUL
