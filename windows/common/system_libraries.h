// system_libraries.h - the system libraries that Windows does not protect as known DLLs, loaded
// from System32 only.
//
// DXGI, Direct3D 11, Direct2D, DirectWrite and the HLSL compiler are not known DLLs: a file of the same
// name in the program's folder or the current directory would be found before System32 and run
// inside the saver. So the executable does not import them. Each function below has the
// signature of the system function of the same name and forwards to it; on first use it loads its
// library with LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) and looks its entry
// point up, and keeps both for the life of the process.
//
// When the library or the entry point cannot be had, the first call logs
// "system: cannot load <file> (error N)" or "system: <file> has no <name> (error N)", and every
// call returns HRESULT_FROM_WIN32(N) without calling anything: the caller's own HRESULT check
// takes its usual failure path. Nothing is retried.
//
// RestrictDllSearchToSystem32 is the first thing the entry does: every library loaded later on the
// program's behalf (COM servers, codecs, their dependencies) is then searched in System32 only.
//
// GUI thread only; no locking. The GUIDs come from the static GUID library, not from a DLL.
#pragma once

#include <d2d1_1.h>
#include <d3d11.h>
#include <d3dcompiler.h>
#include <dwrite.h>
#include <windows.h>

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) and SetDllDirectoryW(L""). A failure is
// logged; the program goes on (the functions below search System32 only in any case).
void RestrictDllSearchToSystem32();

namespace system32 {

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext);

HRESULT D3DCompile(const void* sourceData, SIZE_T sourceDataSize, const char* sourceName,
                   const D3D_SHADER_MACRO* defines, ID3DInclude* include, const char* entryPoint,
                   const char* target, UINT flags1, UINT flags2, ID3DBlob** code, ID3DBlob** errorMessages);

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid, const D2D1_FACTORY_OPTIONS* options,
                          void** factory);

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory);

HRESULT CreateDXGIFactory1(REFIID riid, void** factory);

// Test seam (tests/windows): from now on `function` (one of the names above) is looked up as
// `exportName` in `file`, afresh, so a test can follow the failure path without a broken system.
// ResetForTests restores every function to its real library and export. The program calls neither.
void RedirectForTests(const char* function, const wchar_t* file, const char* exportName);
void ResetForTests();

} // namespace system32
