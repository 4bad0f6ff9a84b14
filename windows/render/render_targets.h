// render_targets.h - the sizes and descriptions of the renderer's colour targets, set up in more
// than one place: the smallest drawing size, a viewport over a whole target, a target's texture.
#pragma once

#include <d3d11.h>

#include <cstdint>

// The smallest size anything is drawn at: a width or height of 0 becomes 1, so no target, viewport
// or aspect ratio is ever empty.
constexpr uint32_t kSmallestDrawingSize = 1;
constexpr uint32_t DrawingSize(uint32_t pixels) { return pixels ? pixels : kSmallestDrawingSize; }

// A viewport over the whole of a width x height target, depth 0 to 1.
inline D3D11_VIEWPORT FullViewport(uint32_t width, uint32_t height)
{
    D3D11_VIEWPORT viewport = {};
    viewport.TopLeftX = 0.0f;
    viewport.TopLeftY = 0.0f;
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    return viewport;
}

// A colour target that later passes also read: one mip level, one sample, GPU memory only.
inline CD3D11_TEXTURE2D_DESC ColourTargetDesc(DXGI_FORMAT format, uint32_t width, uint32_t height)
{
    return CD3D11_TEXTURE2D_DESC(format, width, height, /*arraySize*/ 1, /*mipLevels*/ 1,
                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
}
