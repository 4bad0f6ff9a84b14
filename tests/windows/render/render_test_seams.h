// render_test_seams.h - the renderer's seams (render/render_seams.h) as a test sets them: while a
// TestRenderSeams lives, the renderer's Present, ResizeBuffers, Map, device creation and the covered
// monitors' description go through it. It passes every call on to the real one and records what it
// saw (the presents, each window's swap chain and sync interval at its last Present, on request
// the picture it was about to show, the devices asked for and made), and on request answers in its
// place: a lost device for the
// next Present or ResizeBuffers or the next Map of one kind of resource, an occluded or a visible
// window, HDR monitors, a device refused on the window's adapter. It can also give the rebuild
// budget a clock of the test's own and the renderers another shader text.
//
// One at a time; the destructor puts kRealRenderSeams back. Used by the renderer tests and the
// dialog's preview tests.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <map>
#include <string>
#include <vector>

#include "render/device_loss.h"
#include "render/gpu_readback.h"
#include "render/output_choice.h"
#include "render/render_seams.h"
#include "render/uniforms.h"

// The renderer's mapped resources, told apart by their descriptions.
enum class MappedResource { None, InstanceBuffer, Uniforms, PostParameters, ReadBack };

// How Present answers for occlusion: as the system does, or as a window that can or cannot be seen
// would (a visible window's test Present shows nothing and answers S_OK).
enum class Occlusion { Real, Visible, Occluded };

class TestRenderSeams {
public:
    TestRenderSeams()
    {
        State() = Recorded();
        g_renderSeams.present = Present;
        g_renderSeams.resizeBuffers = ResizeBuffers;
        g_renderSeams.map = Map;
        g_renderSeams.createDevice = CreateDevice;
        g_renderSeams.describeMonitor = DescribeMonitor;
    }
    ~TestRenderSeams()
    {
        g_renderSeams = kRealRenderSeams;
        State() = Recorded();
    }
    TestRenderSeams(const TestRenderSeams&) = delete;
    TestRenderSeams& operator=(const TestRenderSeams&) = delete;

    // The next Present or ResizeBuffers answers `hr` without being made.
    void FailNextSwapChainCall(HRESULT hr) { State().nextSwapChainResult = hr; }
    // The next Map of a resource of this kind answers `hr` without being made.
    void FailNextMap(MappedResource which, HRESULT hr)
    {
        State().failMapOf = which;
        State().failMapWith = hr;
    }
    void SetOcclusion(Occlusion occlusion) { State().occlusion = occlusion; }
    // Every monitor a window covers reports this HDR state (0 or 1) from now on; -1: DXGI's answer.
    void SetMonitorsHdr(int hdr) { State().monitorsHdr = hdr; }
    // A device asked for on an adapter (not the default one) answers `hr` without being made.
    void RefuseDevicesOnAdapters(HRESULT hr) { State().refuseOnAdapter = hr; }
    // The rebuild budget reads `now` (seconds) instead of the performance counter.
    void UseRebuildClock(double (*now)()) { g_renderSeams.readRebuildClock = now; }
    // Renderers initialised from now on compile `text` instead of the embedded shader text.
    void UseShaderText(const std::string& text)
    {
        State().shaderText = text;
        g_renderSeams.shaderText = State().shaderText.c_str();
        g_renderSeams.shaderTextLength = State().shaderText.size();
    }

    // Every real Present from now on first reads back the picture it is about to show.
    void KeepPresentedPictures() { State().keepPictures = true; }

    // Real (not test) Presents and test Presents since the seams were set.
    int Presents() const { return State().presents; }
    int TestPresents() const { return State().testPresents; }
    // The format of the swap chain of the last real Present.
    DXGI_FORMAT BufferFormat() const { return State().lastChain.Format; }
    // The description of the swap chain of `window` at its last real Present, and that Present's
    // sync interval (zero before one).
    DXGI_SWAP_CHAIN_DESC1 ChainOf(HWND window) const
    {
        const auto found = State().windows.find(window);
        return found == State().windows.end() ? DXGI_SWAP_CHAIN_DESC1() : found->second.chain;
    }
    UINT SyncIntervalOf(HWND window) const
    {
        const auto found = State().windows.find(window);
        return found == State().windows.end() ? 0 : found->second.syncInterval;
    }
    // The picture of the last real Present after KeepPresentedPictures, rows from the top, packed:
    // BGRA, or four halves a pixel from an FP16 swap chain.
    const std::vector<uint8_t>& PresentedPicture() const { return State().picture; }
    // For each device asked for, in order: on an adapter (true) or on the default adapter (false).
    const std::vector<bool>& DevicesOnAdapters() const { return State().devicesOnAdapters; }
    // For each device asked for on an adapter: the DXGI factory that listed the adapter (its IUnknown).
    const std::vector<const void*>& FactoriesOfAdapters() const { return State().factoriesOfAdapters; }
    // Devices made since the seams were set.
    int DevicesMade() const { return State().devicesMade; }

private:
    struct Recorded {
        HRESULT nextSwapChainResult = S_OK;
        MappedResource failMapOf = MappedResource::None;
        HRESULT failMapWith = S_OK;
        Occlusion occlusion = Occlusion::Real;
        int monitorsHdr = -1;
        HRESULT refuseOnAdapter = S_OK;
        std::string shaderText;
        bool keepPictures = false;
        std::vector<uint8_t> picture;
        int presents = 0, testPresents = 0;
        DXGI_SWAP_CHAIN_DESC1 lastChain = {};
        struct Presented {
            DXGI_SWAP_CHAIN_DESC1 chain;
            UINT syncInterval;
        };
        std::map<HWND, Presented> windows;
        std::vector<bool> devicesOnAdapters;
        std::vector<const void*> factoriesOfAdapters;
        int devicesMade = 0;
    };
    static Recorded& State()
    {
        static Recorded state;
        return state;
    }

    static HRESULT TakeSwapChainFailure()
    {
        const HRESULT hr = State().nextSwapChainResult;
        State().nextSwapChainResult = S_OK;
        return hr;
    }

    static HRESULT Present(IDXGISwapChain1* chain, UINT interval, UINT flags)
    {
        Recorded& s = State();
        const bool test = (flags & DXGI_PRESENT_TEST) != 0;
        ++(test ? s.testPresents : s.presents);
        if (!test) {
            chain->GetDesc1(&s.lastChain);
            HWND window = nullptr;
            if (SUCCEEDED(chain->GetHwnd(&window)))
                s.windows[window] = {s.lastChain, interval};
            if (s.keepPictures)
                s.picture = PictureOf(chain);
        }
        if (const HRESULT failure = TakeSwapChainFailure())
            return failure;
        if (s.occlusion == Occlusion::Occluded)
            return DXGI_STATUS_OCCLUDED;
        if (s.occlusion == Occlusion::Visible && test)
            return S_OK;
        return kRealRenderSeams.present(chain, interval, flags);
    }

    // The back buffer as the next Present would show it (a flip-model chain discards it after).
    static std::vector<uint8_t> PictureOf(IDXGISwapChain1* chain)
    {
        Microsoft::WRL::ComPtr<ID3D11Texture2D> buffer, staging;
        Microsoft::WRL::ComPtr<ID3D11Device> device;
        Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
        if (FAILED(chain->GetBuffer(0, IID_PPV_ARGS(&buffer))))
            return {};
        buffer->GetDevice(&device);
        device->GetImmediateContext(&context);
        D3D11_TEXTURE2D_DESC desc = {};
        buffer->GetDesc(&desc);
        const CD3D11_TEXTURE2D_DESC sd = StagingDesc(desc.Format, desc.Width, desc.Height);
        const size_t bytesPerPixel = desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 8 : 4;
        std::vector<uint8_t> pixels;
        DeviceLossNote unused;
        if (FAILED(device->CreateTexture2D(&sd, nullptr, &staging)) ||
            !ReadBackTexture(context.Get(), buffer.Get(), 0, staging.Get(), bytesPerPixel, pixels, unused))
            return {};
        return pixels;
    }

    static HRESULT ResizeBuffers(IDXGISwapChain1* chain, UINT width, UINT height, DXGI_FORMAT format)
    {
        if (const HRESULT failure = TakeSwapChainFailure())
            return failure;
        return kRealRenderSeams.resizeBuffers(chain, width, height, format);
    }

    static MappedResource KindOf(ID3D11Resource* resource)
    {
        D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
        resource->GetType(&dimension);
        Microsoft::WRL::ComPtr<ID3D11Buffer> buffer;
        if (dimension != D3D11_RESOURCE_DIMENSION_BUFFER || FAILED(resource->QueryInterface(IID_PPV_ARGS(&buffer))))
            return MappedResource::ReadBack;
        D3D11_BUFFER_DESC desc = {};
        buffer->GetDesc(&desc);
        if (desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
            return MappedResource::InstanceBuffer;
        return desc.ByteWidth == sizeof(Uniforms) ? MappedResource::Uniforms : MappedResource::PostParameters;
    }

    static HRESULT Map(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type,
                       D3D11_MAPPED_SUBRESOURCE* mapped)
    {
        Recorded& s = State();
        if (s.failMapOf != MappedResource::None && KindOf(resource) == s.failMapOf) {
            s.failMapOf = MappedResource::None;
            return s.failMapWith;
        }
        return kRealRenderSeams.map(context, resource, type, mapped);
    }

    static HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
    {
        State().devicesOnAdapters.push_back(adapter != nullptr);
        Microsoft::WRL::ComPtr<IUnknown> factory; // its identity
        if (adapter && SUCCEEDED(adapter->GetParent(IID_PPV_ARGS(&factory))))
            State().factoriesOfAdapters.push_back(factory.Get());
        if (adapter && FAILED(State().refuseOnAdapter))
            return State().refuseOnAdapter;
        const HRESULT hr = kRealRenderSeams.createDevice(adapter, driverType, software, flags, levels, levelCount,
                                                         sdkVersion, device, level, context);
        State().devicesMade += SUCCEEDED(hr);
        return hr;
    }

    static CoveredMonitor DescribeMonitor(IDXGIOutput* output)
    {
        CoveredMonitor monitor = kRealRenderSeams.describeMonitor(output);
        if (State().monitorsHdr >= 0)
            monitor.hdr = State().monitorsHdr != 0;
        return monitor;
    }
};
