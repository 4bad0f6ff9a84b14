// resource_map.cpp - Map through its seam, logged, with a lost device noted (see resource_map.h).
#include "resource_map.h"

#include "log/log.h"
#include "render_seams.h"

bool MapResource(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type, const char* what,
                 DeviceLossNote& loss, D3D11_MAPPED_SUBRESOURCE& mapped)
{
    mapped = {};
    const HRESULT hr = g_renderSeams.map(context, resource, type, &mapped);
    if (SucceededOrLog(hr, what))
        return true;
    NoteDeviceLoss(loss, hr, "Map");
    return false;
}
