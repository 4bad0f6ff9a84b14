// render_seams.cpp - the real calls behind the renderer's seams (see render_seams.h).
#include "render_seams.h"

#include <dxgi1_6.h>
#include <wrl/client.h>

#include "common/system_libraries.h"
#include "shader_text.h"

namespace {

double PerformanceCounterSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

HRESULT PresentSwapChain(IDXGISwapChain1* chain, UINT syncInterval, UINT flags)
{
    return chain->Present(syncInterval, flags);
}

HRESULT ResizeSwapChainBuffers(IDXGISwapChain1* chain, UINT width, UINT height, DXGI_FORMAT format)
{
    return chain->ResizeBuffers(0, width, height, format, 0);
}

HRESULT MapResource(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type,
                    D3D11_MAPPED_SUBRESOURCE* mapped)
{
    return context->Map(resource, 0, type, 0, mapped);
}

CoveredMonitor DescribeMonitor(IDXGIOutput* output)
{
    Microsoft::WRL::ComPtr<IDXGIOutput6> output6;
    DXGI_OUTPUT_DESC1 desc1 = {};
    if (FAILED(output->QueryInterface(IID_PPV_ARGS(&output6))) || FAILED(output6->GetDesc1(&desc1)))
        return {false, 0.0f};
    return {desc1.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, desc1.MaxLuminance};
}

void ReadLocalTime(SYSTEMTIME* now) { GetLocalTime(now); }

int FormatUserTime(const SYSTEMTIME& time, wchar_t* text, int units)
{
    return GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, text, units);
}

int FormatUserDate(const SYSTEMTIME& time, wchar_t* text, int units)
{
    return GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_LONGDATE, &time, nullptr, text, units, nullptr);
}

} // namespace

const RenderSeams kRealRenderSeams = {PerformanceCounterSeconds, system32::D3D11CreateDevice,
                                      PresentSwapChain,          ResizeSwapChainBuffers,
                                      MapResource,               DescribeMonitor,
                                      g_shaderText,              g_shaderTextLength,
                                      ReadLocalTime,             FormatUserTime,
                                      FormatUserDate};
RenderSeams g_renderSeams = kRealRenderSeams;
