// A texture of the software device: one level of 32-bit pixels.
#pragma once

#include <memory>

#include "platform/d3d9/SoftSurface.h"

namespace SoftD3D {

// Owns its single level outright through level_. GetLevelCount is fixed at 1, and each level
// method refuses any other index.
class SoftTexture : public IDirect3DTexture9, public SoftResource
{
public:
    SoftTexture(std::shared_ptr<SoftDeviceCore> core, UINT width, UINT height, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override;

    // Gives the device direct access to the level's surface without touching any reference count.
    SoftSurface& level() { return *level_; }

private:
    // Made in the constructor and destroyed with the texture, so the surface never outlives it.
    std::unique_ptr<SoftSurface> level_;
};

} // namespace SoftD3D
