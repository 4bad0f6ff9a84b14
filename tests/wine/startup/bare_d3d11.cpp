// bare_d3d11.cpp - the smallest Direct3D 11 program worth timing: create a device the way the
// renderer does, clear one off-screen BGRA target, wait for the GPU through a read-back, exit.
// measure_startup.sh runs it under Wine as the yardstick for the screenshot run's start-up time.
#include <d3d11.h>
#include <windows.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const D3D_FEATURE_LEVEL levels[] = { D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0 };
    D3D_FEATURE_LEVEL got;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> ctx;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                 levels, 2, D3D11_SDK_VERSION, &device, &got, &ctx)))
        return 1;

    D3D11_TEXTURE2D_DESC td;
    td.Width = 320;
    td.Height = 180;
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    td.SampleDesc.Count = 1;
    td.SampleDesc.Quality = 0;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_RENDER_TARGET;
    td.CPUAccessFlags = 0;
    td.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> rtv;
    if (FAILED(device->CreateTexture2D(&td, nullptr, &target)) ||
        FAILED(device->CreateRenderTargetView(target.Get(), nullptr, &rtv)))
        return 1;

    td.Usage = D3D11_USAGE_STAGING;
    td.BindFlags = 0;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&td, nullptr, &staging)))
        return 1;

    const float green[4] = { 0.0f, 1.0f, 0.0f, 1.0f };
    ctx->ClearRenderTargetView(rtv.Get(), green);
    ctx->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE ms;
    if (FAILED(ctx->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &ms)))
        return 1;
    // The cleared pixel proves the frame really ran: BGRA green.
    const bool ok = static_cast<const unsigned char*>(ms.pData)[1] == 255;
    ctx->Unmap(staging.Get(), 0);
    OutputDebugStringA("bare: first frame read back\n");
    return ok ? 0 : 2;
}
