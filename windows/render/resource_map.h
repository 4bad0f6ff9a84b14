// resource_map.h - the one way the renderer maps a resource for the CPU: the instance buffer, the
// uniforms, the post parameters and the read-back all go through MapResource, so a failed Map is
// logged and a lost device noted alike wherever it happens.
#pragma once

#include <d3d11.h>

#include "device_loss.h"

// Maps subresource 0 of `resource` (through the Map seam of render_seams.h). On failure writes the
// line "ERROR hr=0x...  <- <what>", notes the code in `loss` when it says the device is lost (the
// call named "Map") and returns false; `mapped` is then not to be used.
bool MapResource(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type, const char* what,
                 DeviceLossNote& loss, D3D11_MAPPED_SUBRESOURCE& mapped);
