// dxgi_outputs.h - one walk over every output (monitor) of every adapter a DXGI factory lists, in
// DXGI's order. The device's adapter and the swap chain's HDR choice both start from it.
#pragma once

#include <dxgi.h>

#include <functional>

// Calls visit(adapterIndex, output) for each output until visit returns false or the outputs end.
void ForEachOutput(IDXGIFactory1* factory, const std::function<bool(UINT adapterIndex, IDXGIOutput* output)>& visit);
