// system_libraries.cpp - loads Direct3D 11, Direct2D, DirectWrite and the HLSL compiler from
// System32 on first use and forwards to their entry points (see the header).
#include "system_libraries.h"

#include <cstring>

#include "log/log.h"

namespace {

enum FunctionIndex {
    kD3D11CreateDevice, kD3DCompile, kD2D1CreateFactory, kDWriteCreateFactory, kCreateDXGIFactory1, kFunctionCount
};

// Where each entry point lives, in FunctionIndex order.
struct Location {
    const char* function;   // the name the program calls it by
    const wchar_t* file;    // loaded from System32 only
    const char* exportName; // looked up in that file
};
const Location kLocations[kFunctionCount] = {
    { "D3D11CreateDevice", L"d3d11.dll", "D3D11CreateDevice" },
    { "D3DCompile", L"d3dcompiler_47.dll", "D3DCompile" },
    { "D2D1CreateFactory", L"d2d1.dll", "D2D1CreateFactory" },
    { "DWriteCreateFactory", L"dwrite.dll", "DWriteCreateFactory" },
    { "CreateDXGIFactory1", L"dxgi.dll", "CreateDXGIFactory1" },
};

// One entry point and what the one search for it found.
struct SystemFunction {
    Location where;
    bool searched;
    FARPROC address; // null when the search failed
    DWORD error;     // the Win32 error of a failed search
};

SystemFunction g_functions[kFunctionCount] = {
    { kLocations[kD3D11CreateDevice], false, nullptr, 0 },
    { kLocations[kD3DCompile], false, nullptr, 0 },
    { kLocations[kD2D1CreateFactory], false, nullptr, 0 },
    { kLocations[kDWriteCreateFactory], false, nullptr, 0 },
    { kLocations[kCreateDXGIFactory1], false, nullptr, 0 },
};

// The library is never freed: its objects live until the process ends.
void Search(SystemFunction& f)
{
    f.searched = true;
    HMODULE module = LoadLibraryExW(f.where.file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        f.error = GetLastError();
        Log(LOG_SYSTEM_CANNOT_LOAD, f.where.file, static_cast<unsigned long>(f.error));
        return;
    }
    f.address = GetProcAddress(module, f.where.exportName);
    if (!f.address) {
        f.error = GetLastError();
        Log(LOG_SYSTEM_NO_EXPORT, f.where.file, f.where.exportName, static_cast<unsigned long>(f.error));
    }
}

// The entry point as a function pointer of type Fn, or null with `failure` set to the HRESULT the
// caller returns instead.
template <class Fn> Fn Find(FunctionIndex index, HRESULT& failure)
{
    SystemFunction& f = g_functions[index];
    if (!f.searched)
        Search(f);
    if (!f.address) {
        failure = f.error ? HRESULT_FROM_WIN32(f.error) : E_FAIL;
        return nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(f.address));
}

} // namespace

void RestrictDllSearchToSystem32()
{
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        Log(LOG_SYSTEM_DEFAULT_DLL_DIRECTORIES_FAILED, static_cast<unsigned long>(GetLastError()));
    // Takes the current directory out of the search of any caller that does not pass search flags.
    if (!SetDllDirectoryW(L""))
        Log(LOG_SYSTEM_DLL_DIRECTORY_FAILED, static_cast<unsigned long>(GetLastError()));
}

namespace system32 {

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext)
{
    HRESULT failure = E_FAIL;
    auto fn = Find<PFN_D3D11_CREATE_DEVICE>(kD3D11CreateDevice, failure);
    return fn ? fn(adapter, driverType, software, flags, featureLevels, featureLevelCount, sdkVersion, device,
                   featureLevel, immediateContext)
              : failure;
}

HRESULT D3DCompile(const void* sourceData, SIZE_T sourceDataSize, const char* sourceName,
                   const D3D_SHADER_MACRO* defines, ID3DInclude* include, const char* entryPoint,
                   const char* target, UINT flags1, UINT flags2, ID3DBlob** code, ID3DBlob** errorMessages)
{
    HRESULT failure = E_FAIL;
    auto fn = Find<pD3DCompile>(kD3DCompile, failure);
    return fn ? fn(sourceData, sourceDataSize, sourceName, defines, include, entryPoint, target, flags1, flags2,
                   code, errorMessages)
              : failure;
}

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid, const D2D1_FACTORY_OPTIONS* options,
                          void** factory)
{
    using Fn = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
    HRESULT failure = E_FAIL;
    auto fn = Find<Fn>(kD2D1CreateFactory, failure);
    return fn ? fn(factoryType, riid, options, factory) : failure;
}

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory)
{
    using Fn = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
    HRESULT failure = E_FAIL;
    auto fn = Find<Fn>(kDWriteCreateFactory, failure);
    return fn ? fn(factoryType, iid, factory) : failure;
}

HRESULT CreateDXGIFactory1(REFIID riid, void** factory)
{
    using Fn = HRESULT(WINAPI*)(REFIID, void**);
    HRESULT failure = E_FAIL;
    auto fn = Find<Fn>(kCreateDXGIFactory1, failure);
    return fn ? fn(riid, factory) : failure;
}

void RedirectForTests(const char* function, const wchar_t* file, const char* exportName)
{
    for (SystemFunction& f : g_functions) {
        if (std::strcmp(f.where.function, function) == 0)
            f = SystemFunction{ { f.where.function, file, exportName }, false, nullptr, 0 };
    }
}

void ResetForTests()
{
    for (const Location& where : kLocations)
        RedirectForTests(where.function, where.file, where.exportName);
}

} // namespace system32
