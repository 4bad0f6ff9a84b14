// render_targets.cpp - the FP16 colour targets (see render_targets.h).
#include "render_targets.h"

#include "log/log.h"

bool CreateFloatTarget(ID3D11Device* device, uint32_t width, uint32_t height, ColourTarget& target)
{
    target = ColourTarget();
    const D3D11_TEXTURE2D_DESC td = ColourTargetDesc(DXGI_FORMAT_R16G16B16A16_FLOAT, width, height);
    CHECK_HR(device->CreateTexture2D(&td, nullptr, &target.texture));
    CHECK_HR(device->CreateRenderTargetView(target.texture.Get(), nullptr, &target.drawView));
    CHECK_HR(device->CreateShaderResourceView(target.texture.Get(), nullptr, &target.readView));
    return true;
}
