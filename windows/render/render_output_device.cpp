// render_output_device.cpp - the output's Direct3D 11 device, on the adapter that shows the window's
// monitor, and its flip-model swap chain.
#include "render_output.h"

#include "adapter_choice.h"
#include "dxgi_outputs.h"
#include "log/log.h"
#include "render_seams.h"

bool RenderOutput::Create(bool chooseOutput, bool hdrSetting)
{
    return CreateDevice() && (headless_ || CreateSwapChain(chooseOutput, hdrSetting));
}

bool RenderOutput::CreateDevice()
{
    ctx_.Reset();
    device_.Reset();

    // BGRA support for Direct2D (overlay); never the debug layer.
    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL got = D3D_FEATURE_LEVEL_11_0;
    // The System32 entry point under its plain name, so the failure's log line names the call as
    // Direct3D documents it.
    const auto D3D11CreateDevice = g_renderSeams.createDevice;
    // A window's frames stay on the GPU that shows them; off screen any adapter will do.
    if (ComPtr<IDXGIAdapter1> adapter = headless_ ? nullptr : AdapterOfWindowMonitor()) {
        if (!SUCCEEDED_OR_LOG(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, flags, levels,
                                                _countof(levels), D3D11_SDK_VERSION, &device_, &got, &ctx_))) {
            Log(LOG_DEVICE_DEFAULT_ADAPTER);
            ctx_.Reset();
            device_.Reset();
        }
    }
    if (!device_)
        CHECK_HR(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, _countof(levels),
                                   D3D11_SDK_VERSION, &device_, &got, &ctx_));
    return true;
}

Microsoft::WRL::ComPtr<IDXGIAdapter1> RenderOutput::AdapterOfWindowMonitor()
{
    const ComPtr<IDXGIFactory2> factory = ProcessDxgiFactory();
    if (!factory)
        return nullptr;
    constexpr int kMaxOutputs = 32;
    AdapterOutput outputs[kMaxOutputs];
    int count = 0;
    ForEachOutput(factory.Get(), [&](UINT adapterIndex, IDXGIOutput* output) {
        DXGI_OUTPUT_DESC desc = {};
        if (SUCCEEDED(output->GetDesc(&desc)))
            outputs[count++] = {static_cast<int>(adapterIndex), desc.Monitor};
        return count < kMaxOutputs;
    });
    const int chosen = ChooseAdapter(outputs, count, MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
    ComPtr<IDXGIAdapter1> adapter;
    DXGI_ADAPTER_DESC1 desc = {};
    if (chosen < 0 || factory->EnumAdapters1(static_cast<UINT>(chosen), &adapter) != S_OK ||
        FAILED(adapter->GetDesc1(&desc))) {
        Log(LOG_DEVICE_NO_ADAPTER_FOR_MONITOR);
        return nullptr;
    }
    Log(LOG_DEVICE_ADAPTER, desc.Description);
    return adapter;
}

// A rebuilt swap chain keeps the format and encoding chosen last.
bool RenderOutput::CreateSwapChain(bool chooseOutput, bool hdrSetting)
{
    ComPtr<IDXGIDevice> dxgiDev;
    CHECK_HR(device_.As(&dxgiDev));
    ComPtr<IDXGIAdapter> adapter;
    CHECK_HR(dxgiDev->GetAdapter(&adapter));
    factory_.Reset();
    CHECK_HR(adapter->GetParent(IID_PPV_ARGS(&factory_)));
    factoryWasCurrent_ = true;
    if (chooseOutput) {
        ChooseFormat(hdrSetting);
        if (swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT)
            Log(LOG_OUTPUT_HDR_DETECTED);
    }

    DXGI_SWAP_CHAIN_DESC1 sc = {};
    sc.Width = width_;
    sc.Height = height_;
    sc.Format = swapFormat_;
    sc.Stereo = FALSE;
    sc.SampleDesc.Count = 1;
    sc.SampleDesc.Quality = 0;
    sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sc.BufferCount = 2;
    sc.Scaling = DXGI_SCALING_STRETCH;
    sc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    sc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    sc.Flags = 0;

    HWND hwnd = window_;
    swap_.Reset();
    CHECK_HR(factory_->CreateSwapChainForHwnd(device_.Get(), hwnd, &sc, nullptr, nullptr, &swap_));
    // A new chain starts in sRGB; only the FP16 one needs telling.
    if (swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT)
        SetSwapColourSpace();

    // The saver has no use for Alt+Enter; a failure here changes nothing.
    factory_->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
    return true;
}
