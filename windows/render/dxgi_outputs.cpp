// dxgi_outputs.cpp - the walk over adapters and their outputs. Enumeration ends at the first index
// DXGI does not answer with S_OK (DXGI_ERROR_NOT_FOUND past the last one).
#include "dxgi_outputs.h"

#include "common/system_libraries.h"
#include "log/log.h"

using Microsoft::WRL::ComPtr;

ComPtr<IDXGIFactory2> ProcessDxgiFactory()
{
    static ComPtr<IDXGIFactory2> factory;
    if (factory && factory->IsCurrent())
        return factory;
    ComPtr<IDXGIFactory2> fresh;
    if (!SUCCEEDED_OR_LOG(system32::CreateDXGIFactory1(IID_PPV_ARGS(&fresh))))
        return nullptr;
    factory = fresh;
    return factory;
}

void ForEachOutput(IDXGIFactory1* factory, const std::function<bool(UINT adapterIndex, IDXGIOutput* output)>& visit)
{
    for (UINT a = 0;; ++a) {
        ComPtr<IDXGIAdapter1> adapter;
        if (factory->EnumAdapters1(a, &adapter) != S_OK)
            return;
        for (UINT o = 0;; ++o) {
            ComPtr<IDXGIOutput> output;
            if (adapter->EnumOutputs(o, &output) != S_OK)
                break;
            if (!visit(a, output.Get()))
                return;
        }
    }
}
