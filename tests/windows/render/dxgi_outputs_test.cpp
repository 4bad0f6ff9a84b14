// dxgi_outputs_test.cpp - ForEachOutput (render/dxgi_outputs.cpp) over a stand-in DXGI factory:
// every output of every adapter in DXGI's order, an adapter without outputs (a render-only GPU)
// passed over, the walk ended when the visitor says so, and every adapter and output it took
// released. Wine lists one adapter, so a second GPU's monitors are only reachable this way.
#include <dxgi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "render/dxgi_outputs.h"

namespace {

// References the walk holds on the stand-ins beyond the test's own.
int g_references = 0;

// IUnknown and IDXGIObject for a stand-in that implements `Interface`; QueryInterface answers only
// the interfaces the walk may ask for.
template <typename Interface>
class StandIn : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDXGIObject) || iid == __uuidof(Interface)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++g_references;
        return ++count_;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        --g_references;
        return --count_; // the test owns every stand-in; none is deleted through Release
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override
    {
        *parent = nullptr;
        return E_NOTIMPL;
    }

private:
    ULONG count_ = 1;
};

// An output that says only its name.
class StandInOutput : public StandIn<IDXGIOutput> {
public:
    explicit StandInOutput(const std::wstring& name) : name_(name) {}
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override
    {
        *desc = DXGI_OUTPUT_DESC();
        wcsncpy(desc->DeviceName, name_.c_str(), 31);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT, UINT, UINT*, DXGI_MODE_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*, IUnknown*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, WINBOOL) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ReleaseOwnership() override {}
    HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return E_NOTIMPL; }

private:
    std::wstring name_;
};

// Hands out `items` by index, then DXGI_ERROR_NOT_FOUND as DXGI does past the last one.
template <typename Item, typename Wanted>
HRESULT HandOut(std::vector<Item>& items, UINT index, Wanted** item)
{
    *item = nullptr;
    if (index >= items.size())
        return DXGI_ERROR_NOT_FOUND;
    items[index].AddRef();
    *item = &items[index];
    return S_OK;
}

class StandInAdapter : public StandIn<IDXGIAdapter1> {
public:
    StandInAdapter(UINT index, int outputCount)
    {
        outputs_.reserve(static_cast<size_t>(outputCount));
        for (int o = 0; o < outputCount; ++o)
            outputs_.emplace_back(L"a" + std::to_wstring(index) + L"o" + std::to_wstring(o));
    }
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override
    {
        return HandOut(outputs_, index, output);
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1*) override { return E_NOTIMPL; }

private:
    std::vector<StandInOutput> outputs_;
};

class StandInFactory : public StandIn<IDXGIFactory1> {
public:
    explicit StandInFactory(const std::vector<int>& outputsPerAdapter)
    {
        adapters_.reserve(outputsPerAdapter.size());
        for (size_t a = 0; a < outputsPerAdapter.size(); ++a)
            adapters_.emplace_back(static_cast<UINT>(a), outputsPerAdapter[a]);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override
    {
        return HandOut(adapters_, index, adapter);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT, IDXGIAdapter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) override { return E_NOTIMPL; }
    WINBOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }

private:
    std::vector<StandInAdapter> adapters_;
};

TEST(ForEachOutput, VisitsEveryOutputOfEveryAdapterInOrderUntilTold)
{
    const struct {
        const char* name;
        std::vector<int> outputsPerAdapter;
        size_t visitsWanted; // the visitor returns false at this visit
        std::vector<std::pair<UINT, std::wstring>> visited;
    } cases[] = {
        {"two adapters with outputs", {2, 1}, SIZE_MAX, {{0, L"a0o0"}, {0, L"a0o1"}, {1, L"a1o0"}}},
        {"a render-only adapter first", {0, 2}, SIZE_MAX, {{1, L"a1o0"}, {1, L"a1o1"}}},
        {"three adapters, the middle without outputs", {1, 0, 1}, SIZE_MAX, {{0, L"a0o0"}, {2, L"a2o0"}}},
        {"told to stop on the second adapter", {1, 2, 1}, 2, {{0, L"a0o0"}, {1, L"a1o0"}}},
        {"told to stop at once", {2, 2}, 1, {{0, L"a0o0"}}},
        {"no adapter", {}, SIZE_MAX, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInFactory factory(c.outputsPerAdapter);
        g_references = 0;
        std::vector<std::pair<UINT, std::wstring>> visited;
        ForEachOutput(&factory, [&](UINT adapterIndex, IDXGIOutput* output) {
            DXGI_OUTPUT_DESC desc = {};
            EXPECT_EQ(output->GetDesc(&desc), S_OK);
            visited.emplace_back(adapterIndex, desc.DeviceName);
            return visited.size() < c.visitsWanted;
        });
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(g_references, 0) << "an adapter or output the walk took was not released";
    }
}

} // namespace
