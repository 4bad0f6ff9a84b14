// shader_bytecode.cpp - compiles the shader text's entry points once and keeps the bytecode.
#include "shader_bytecode.h"

#include <windows.h>
#include <d3dcompiler.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/system_libraries.h"
#include "log/log.h"
#include "shader_text.h"

namespace {

// The shader text's one #include, "shader_slots.h", answered from the copy embedded in the
// executable: the compile reads no file.
class EmbeddedSlotsInclude : public ID3DInclude {
public:
    HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, LPCSTR name, LPCVOID, LPCVOID* data, UINT* bytes) override
    {
        if (strcmp(name, "shader_slots.h") != 0)
            return E_FAIL;
        *data = g_shaderSlotsText;
        *bytes = static_cast<UINT>(g_shaderSlotsTextLength);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close(LPCVOID) override { return S_OK; }
};

// The text compiled last and its bytecode; empty until a compile has succeeded.
std::string g_compiledText;
std::unique_ptr<ShaderBytecode> g_compiledBytecode;

// Compiles one entry point of the shader text. On failure logs the compiler's message and returns
// false; warnings on success are not read.
bool CompileEntry(const char* text, size_t length, const char* entry, const char* profile,
                  Microsoft::WRL::ComPtr<ID3DBlob>& bytecode)
{
    Microsoft::WRL::ComPtr<ID3DBlob> errors;
    EmbeddedSlotsInclude slots;
    HRESULT hr = system32::D3DCompile(text, length, "shaders.hlsl", nullptr, &slots, entry, profile,
                            D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &bytecode, &errors);
    if (FAILED(hr)) {
        // The blob's text need not end in a NUL; a log line holds at most 2045 characters anyway.
        char message[2048] = LOG_SHADER_NO_MESSAGE;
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
                strcpy(message, LOG_SHADER_NO_MESSAGE);
        }
        Log(LOG_SHADER_COMPILE_FAILED, entry, static_cast<unsigned long>(hr), message);
        return false;
    }
    return true;
}

} // namespace

const ShaderBytecode* CompiledShaderBytecode(const char* text, size_t length)
{
    if (g_compiledBytecode && g_compiledText.size() == length &&
        memcmp(g_compiledText.data(), text, length) == 0)
        return g_compiledBytecode.get();

    auto bytecode = std::make_unique<ShaderBytecode>();
    for (int n = 0; n < kShaderEntryPointCount; ++n) {
        const ShaderEntryPoint& entry = kShaderEntryPoints[n];
        if (!CompileEntry(text, length, entry.name, entry.profile, bytecode->entryPoint[n]))
            return nullptr;
    }

    g_compiledText.assign(text, length);
    g_compiledBytecode = std::move(bytecode);
    return g_compiledBytecode.get();
}

void ForgetCompiledShaderBytecodeForTests()
{
    g_compiledBytecode.reset();
    g_compiledText.clear();
}
