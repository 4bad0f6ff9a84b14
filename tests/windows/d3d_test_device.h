// d3d_test_device.h - the Direct3D 11 device of the Windows tests that draw without a Renderer:
// the renderer's own choice (hardware driver, feature level 11.1 or 11.0, BGRA support for
// Direct2D), made straight through d3d11.dll as test code may.
//
//     ASSERT_TRUE(CreateTestDevice(device_, ctx_)) << "no Direct3D 11 device";
//
// A failure prints the call's HRESULT beside the caller's assertion.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdio>

inline bool CreateTestDevice(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                             Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context)
{
    const D3D_FEATURE_LEVEL levels[] = { D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0 };
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                         levels, 2, D3D11_SDK_VERSION, device.ReleaseAndGetAddressOf(), nullptr,
                                         context.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr) && device && context)
        return true;
    std::printf("D3D11CreateDevice failed: hr 0x%08lX (does the bench's DISPLAY reach its Xvfb?)\n",
                static_cast<unsigned long>(hr));
    std::fflush(stdout);
    device.Reset();
    context.Reset();
    return false;
}
