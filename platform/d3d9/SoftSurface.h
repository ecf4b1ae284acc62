// A 32-bit pixel surface of the software device: a texture level, an
// off-screen plain surface or the back buffer. A texture level shares the
// reference count of its texture.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/d3d9/SoftResource.h"

namespace SoftD3D {

class SoftSurface : public IDirect3DSurface9, public SoftResource
{
public:
    // `container`: the texture this surface is a level of (null when the
    // surface stands alone). `lockable`: whether LockRect is allowed.
    SoftSurface(std::shared_ptr<SoftDeviceCore> core, SoftResource* container, UINT width, UINT height,
                D3DFORMAT format, D3DPOOL pool, DWORD usage, bool lockable);
    ~SoftSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // The object whose count covers this surface (its texture, or itself).
    SoftResource* owner() { return container_ ? container_ : this; }

    int width() const { return width_; }
    int height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    DWORD usage() const { return usage_; }
    bool isRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    bool hasAlpha() const { return format_ == D3DFMT_A8R8G8B8; }
    bool isLocked() const { return locked_; }

    uint32_t* pixels()
    {
        settle();
        return pixels_;
    }
    const uint32_t* pixels() const
    {
        settle();
        return pixels_;
    }
    // Told when every pixel is about to be written over: a surface without
    // alpha, which starts opaque black, need not be made so first.
    void dropOpaqueStart();
    // Changes whenever the pixels may have changed; no two surfaces' pixels
    // ever have the same version.
    uint64_t version() const { return version_; }
    // Told before (or as) the pixels change.
    void touch();
    // Copies all pixels of a surface of the same size.
    void copyPixelsFrom(const SoftSurface& other);

    // Fills a rectangle (already inside the surface) with a colour; surfaces
    // without alpha keep their unused byte at 0xFF.
    void fill(const RECT& rect, D3DCOLOR color);

    // Clips `rect` (the whole surface when null) to the surface; false when
    // it lies outside or is empty. `strict`: a rectangle reaching outside the
    // surface is refused instead of clipped.
    bool clipRect(const RECT* rect, RECT* out, bool strict) const;

private:
    // A surface without alpha starts opaque black; its pixels are made so
    // when they are first wanted, so that a surface that is cleared whole
    // first, or never used, costs no pass over fresh memory.
    void settle() const;

    SoftResource* container_;
    int width_;
    int height_;
    D3DFORMAT format_;
    DWORD usage_;
    bool lockable_;
    bool locked_ = false;
    // From SoftPixelCache, given back there when the surface goes.
    size_t capacity_ = 0;
    uint32_t* pixels_;
    uint64_t version_ = 0;
    bool opaqueStart_ = false;
    mutable std::once_flag started_;
};

} // namespace SoftD3D
