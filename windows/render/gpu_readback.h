// gpu_readback.h - reading a texture's pixels back to the CPU: a copy into a staging texture, Map
// (which waits for the GPU to finish the copy), and the rows copied out at the mapped pitch.
//
// Used by the screenshot and by every test that looks at pixels. Device-context thread only.
#pragma once

#include <d3d11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_loss.h"

// A texture the CPU can read: width x height in `format`, one mip level, one sample.
CD3D11_TEXTURE2D_DESC StagingDesc(DXGI_FORMAT format, uint32_t width, uint32_t height);

// Copies mip level `level` of `source` into `staging` (made from StagingDesc with that level's
// size and the source's format) and reads it into `pixels`: rows top first, packed,
// width * bytesPerPixel bytes each. False when the staging texture cannot be mapped: logged, and a
// lost device noted in `loss` (resource_map.h).
bool ReadBackTexture(ID3D11DeviceContext* ctx, ID3D11Texture2D* source, UINT level, ID3D11Texture2D* staging,
                     size_t bytesPerPixel, std::vector<uint8_t>& pixels, DeviceLossNote& loss);
