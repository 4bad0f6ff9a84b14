// gpu_readback.cpp - staging copy, Map, rows out.
#include "gpu_readback.h"

#include <cstring>

#include "log/log_lines.h"
#include "resource_map.h"

CD3D11_TEXTURE2D_DESC StagingDesc(DXGI_FORMAT format, uint32_t width, uint32_t height)
{
    return CD3D11_TEXTURE2D_DESC(format, width, height, /*arraySize*/ 1, /*mipLevels*/ 1, /*bindFlags*/ 0,
                                 D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
}

bool ReadBackTexture(ID3D11DeviceContext* ctx, ID3D11Texture2D* source, UINT level, ID3D11Texture2D* staging,
                     size_t bytesPerPixel, std::vector<uint8_t>& pixels, DeviceLossNote& loss)
{
    D3D11_TEXTURE2D_DESC desc = {};
    staging->GetDesc(&desc);
    ctx->CopySubresourceRegion(staging, 0, 0, 0, 0, source, level, nullptr);

    // Map waits for the copy. The mapped pitch may exceed the packed row.
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (!MapResource(ctx, staging, D3D11_MAP_READ, LOG_RENDERER_MAP_READ_BACK, loss, mapped))
        return false;
    const size_t rowBytes = size_t(desc.Width) * bytesPerPixel;
    pixels.resize(rowBytes * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        memcpy(&pixels[y * rowBytes], static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
               rowBytes);
    ctx->Unmap(staging, 0);
    return true;
}
