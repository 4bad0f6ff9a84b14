// dxgi_outputs.h - one walk over every output (monitor) of every adapter a DXGI factory lists, in
// DXGI's order, and the factory the walks use. The device's adapter and the swap chain's HDR
// choice both start from it.
#pragma once

#include <dxgi1_2.h>
#include <wrl/client.h>

#include <functional>

// Calls visit(adapterIndex, output) for each output until visit returns false or the outputs end.
void ForEachOutput(IDXGIFactory1* factory, const std::function<bool(UINT adapterIndex, IDXGIOutput* output)>& visit);

// The process's DXGI factory: made by the first window's renderer and shared by every one after it
// (making one costs about as much as a window's whole device), made again once it is no longer
// current (an adapter or a monitor came or went). Null, logged, when none can be made. Renderers
// are made and followed on one thread.
Microsoft::WRL::ComPtr<IDXGIFactory2> ProcessDxgiFactory();
