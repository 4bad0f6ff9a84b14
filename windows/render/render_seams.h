// render_seams.h - the calls a test of the renderer stands in for: the paths that only real Windows
// takes (a lost device answering Present, ResizeBuffers or Map; an HDR monitor; another adapter
// refusing a device), the clock of the rebuild budget, the shader text, and the local time and the
// user's formats the clock shows, so that a test can lose a device on purpose, move a minute on,
// compile another text, or stop the clock at a time of its choosing. The program never changes
// them; kRealRenderSeams holds the real calls and the embedded shader text.
//
// GUI thread only. A test that changes g_renderSeams puts kRealRenderSeams back when it is done.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstddef>

#include "output_choice.h"

struct RenderSeams {
    // Seconds on a steady clock (the performance counter): when a device was lost, for the rebuild
    // budget of device_loss.h.
    double (*readRebuildClock)();
    // D3D11CreateDevice from System32 (system_libraries.h): the device on `adapter`, or on the
    // default adapter when it is null.
    HRESULT (*createDevice)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                            const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                            ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                            ID3D11DeviceContext** immediateContext);
    // IDXGISwapChain::Present of a window's swap chain.
    HRESULT (*present)(IDXGISwapChain1* chain, UINT syncInterval, UINT flags);
    // IDXGISwapChain::ResizeBuffers of a window's swap chain, keeping its buffer count and flags.
    HRESULT (*resizeBuffers)(IDXGISwapChain1* chain, UINT width, UINT height, DXGI_FORMAT format);
    // ID3D11DeviceContext::Map of subresource 0: every Map of the renderer goes through it.
    HRESULT (*map)(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type,
                   D3D11_MAPPED_SUBRESOURCE* mapped);
    // A monitor's HDR state (advanced colour: BT.2020 PQ) and its peak, from IDXGIOutput6::GetDesc1;
    // an output that cannot say counts as SDR without a peak.
    CoveredMonitor (*describeMonitor)(IDXGIOutput* output);
    // The HLSL every renderer compiles (shader_bytecode.h): shaders/shaders.hlsl as embedded
    // (shader_text.h), `shaderTextLength` characters without the NUL.
    const char* shaderText;
    size_t shaderTextLength;
    // GetLocalTime: the local date and time the clock shows, read every frame that shows it.
    void (*readLocalTime)(SYSTEMTIME* now);
    // In the user's own formats (LOCALE_NAME_USER_DEFAULT), into `text` of `units` units: the time
    // without seconds (GetTimeFormatEx, TIME_NOSECONDS) and the long date (GetDateFormatEx,
    // DATE_LONGDATE). The units written, the zero included; 0 when it cannot be formatted.
    int (*formatTime)(const SYSTEMTIME& time, wchar_t* text, int units);
    int (*formatDate)(const SYSTEMTIME& time, wchar_t* text, int units);
};
extern RenderSeams g_renderSeams;
extern const RenderSeams kRealRenderSeams;
