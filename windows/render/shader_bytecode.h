// shader_bytecode.h - the entry points of the shader text, compiled once per process.
//
// Compiling is the slow part of a renderer's start; the bytecode does not depend on the device, so
// every renderer of the process (one per monitor, the dialog's preview) creates its own shader
// objects from the same blobs. GUI thread only.
#pragma once

#include <d3dcommon.h>
#include <wrl/client.h>

#include <cstddef>

#include "shader_entry_points.h"

// One blob per entry point, in the order of kShaderEntryPoints.
struct ShaderBytecode {
    Microsoft::WRL::ComPtr<ID3DBlob> entryPoint[kShaderEntryPointCount];
};

// The bytecode of `text` (`length` characters, source name "shaders.hlsl"; its #include
// "shader_slots.h" gets the embedded copy of that header). The first call for a
// text compiles the entry points in table order; later calls for the
// same text return the same bytecode without compiling. On a failure the compiler's message is
// logged, entry points after the failing one are not compiled, nothing is kept and null is
// returned. A different text replaces the one kept.
const ShaderBytecode* CompiledShaderBytecode(const char* text, size_t length);

// Tests only: forgets the kept bytecode, so that the next call compiles again.
void ForgetCompiledShaderBytecodeForTests();
