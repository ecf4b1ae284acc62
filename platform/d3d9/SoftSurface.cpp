/*
 * Implements the surface over pixel memory taken from SoftPixelCache and given back in the
 * destructor. Every change takes a fresh number from one global counter as the surface's version.
 * A surface without alpha gets its opaque-black fill lazily: settle runs it at most once through
 * the once_flag, and dropOpaqueStart spends that flag when every pixel will be overwritten, so the
 * fill never runs. LockRect and UnlockRect hold the core's mutex.
 */
#include "platform/d3d9/SoftSurface.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/SoftPixelCache.h"

namespace SoftD3D {

namespace {

// Shared by all surfaces. fetch_add plus one makes each version unique and never 0, and relaxed
// order is enough because only uniqueness matters.
std::atomic<uint64_t> g_versions{0};

} // namespace

SoftSurface::SoftSurface(std::shared_ptr<SoftDeviceCore> core, SoftResource* container, UINT width, UINT height,
                         D3DFORMAT format, D3DPOOL pool, DWORD usage, bool lockable)
    : SoftResource(std::move(core), pool, container == nullptr && pool == D3DPOOL_DEFAULT),
      container_(container),
      width_(static_cast<int>(width)),
      height_(static_cast<int>(height)),
      format_(format),
      usage_(usage),
      lockable_(lockable),
      pixels_(SoftPixelCache::acquire(static_cast<size_t>(width) * height, &capacity_))
{
    if (!pixels_)
        std::abort(); // as a vector's allocation would have ended the program
    touch();
    opaqueStart_ = format == D3DFMT_X8R8G8B8;
}

void SoftSurface::settle() const
{
    if (opaqueStart_)
        std::call_once(started_, [this] {
            std::fill(pixels_, pixels_ + static_cast<size_t>(width_) * height_, 0xFF000000u);
        });
}

void SoftSurface::dropOpaqueStart()
{
    if (opaqueStart_)
        std::call_once(started_, [] {});
}

void SoftSurface::touch()
{
    version_ = g_versions.fetch_add(1, std::memory_order_relaxed) + 1;
}

void SoftSurface::copyPixelsFrom(const SoftSurface& other)
{
    touch();
    // The memcpy overwrites every pixel, so the opaque fill would be wasted. other.pixels()
    // settles the source first.
    dropOpaqueStart();
    std::memcpy(pixels_, other.pixels(), static_cast<size_t>(width_) * height_ * sizeof(uint32_t));
}

SoftSurface::~SoftSurface()
{
    core().finishDrawingWith(pixels_);
    SoftPixelCache::release(pixels_, capacity_);
}

ULONG SoftSurface::AddRef()
{
    return owner()->addRef();
}

ULONG SoftSurface::Release()
{
    return owner()->release();
}

bool SoftSurface::clipRect(const RECT* rect, RECT* out, bool strict) const
{
    RECT r = rect ? *rect : RECT{0, 0, width_, height_};
    // On an 8 x 8 surface, {-2, 0, 10, 10} is refused when strict and clipped to {0, 0, 8, 8}
    // otherwise.
    if (strict && (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_))
        return false;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, width_);
    r.bottom = std::min<LONG>(r.bottom, height_);
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    *out = r;
    return true;
}

HRESULT SoftSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    (void)flags;
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    if (!lockedRect || !lockable_ || locked_)
        return D3DERR_INVALIDCALL;
    RECT r;
    if (!clipRect(rect, &r, true))
        return D3DERR_INVALIDCALL;
    // Drawing that uses these pixels is finished first, then the version bumps and the pixels
    // settle, so the caller sees finished, filled memory.
    core().finishDrawingWith(pixels_);
    touch();
    settle();
    lockedRect->Pitch = width_ * 4;
    // Pixels are 4 bytes. With width 8, top 2 and left 3, pBits lands 19 pixels in.
    lockedRect->pBits = pixels_ + static_cast<size_t>(r.top) * width_ + r.left;
    locked_ = true;
    return D3D_OK;
}

HRESULT SoftSurface::UnlockRect()
{
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    touch();
    return D3D_OK;
}

void SoftSurface::fill(const RECT& rect, D3DCOLOR color)
{
    touch();
    // A partial fill must keep the opaque start, so settle paints the rest black first.
    if (rect.left == 0 && rect.top == 0 && rect.right == width_ && rect.bottom == height_)
        dropOpaqueStart();
    settle();
    if (format_ == D3DFMT_X8R8G8B8)
        color |= 0xFF000000u;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
        std::fill(row + rect.left, row + rect.right, color);
    }
}

} // namespace SoftD3D
