/*
 * Wraps one SoftSurface as a single-level texture. The constructor builds the surface with the
 * texture as its owner, and the level methods accept only level 0 and pass locking on to that
 * surface. Whether the surface can be locked is settled once, at construction, from the usage and
 * the pool.
 */
#include "platform/d3d9/SoftTexture.h"

namespace SoftD3D {

namespace {

// Render targets cannot be locked; other default-pool textures only when
// dynamic.
bool lockableTexture(DWORD usage, D3DPOOL pool)
{
    // A render target is refused before the pool is looked at, so even a managed one cannot be
    // locked. A DEFAULT-pool texture locks only with DYNAMIC usage.
    if (usage & D3DUSAGE_RENDERTARGET)
        return false;
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
}

} // namespace

// core is taken by value and copied, not moved, into the base because the level_ initializer runs
// after the base and needs it too.
SoftTexture::SoftTexture(std::shared_ptr<SoftDeviceCore> core, UINT width, UINT height, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool)
    : SoftResource(core, pool, pool == D3DPOOL_DEFAULT),
      level_(new SoftSurface(core, this, width, height, format, pool, usage, lockableTexture(usage, pool)))
{
}

HRESULT SoftTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level != 0)
        return D3DERR_INVALIDCALL;
    // The reference is taken on the texture itself, the object that owns the returned surface.
    addRef();
    *surface = level_.get();
    return D3D_OK;
}

HRESULT SoftTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (level != 0)
        return D3DERR_INVALIDCALL;
    return level_->LockRect(lockedRect, rect, flags);
}

HRESULT SoftTexture::UnlockRect(UINT level)
{
    if (level != 0)
        return D3DERR_INVALIDCALL;
    return level_->UnlockRect();
}

HRESULT SoftTexture::AddDirtyRect(const RECT* dirtyRect)
{
    // UpdateTexture copies the whole level, so dirty regions need no record.
    (void)dirtyRect;
    return D3D_OK;
}

} // namespace SoftD3D
