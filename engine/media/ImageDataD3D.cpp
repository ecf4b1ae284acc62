/*
 * Image data backed by one level of a Direct3D texture. setTexture holds one counted reference, a
 * lock maps level 0, and a release drops the texture and resets the lock state, so later locks
 * fail until a texture is set again.
 */
#include "engine/media/ImageDataD3D.h"

#include <cstring>

namespace Kb2 {

ImageDataD3D::ImageDataD3D(IDirect3DTexture9* texture, bool isManaged, int32_t w, int32_t h, int32_t tw, int32_t th)
    : ImageData(isManaged, w, h, tw, th), lockedBits(nullptr), m_texture(nullptr)
{
    setTexture(texture);
}

ImageDataD3D::~ImageDataD3D()
{
    if (m_texture && locked)
        m_texture->UnlockRect(0);
    setTexture(nullptr);
}

void ImageDataD3D::setTexture(IDirect3DTexture9* newTexture)
{
    // AddRef comes before Release, so setting the texture already held keeps it alive.
    if (newTexture)
        newTexture->AddRef();
    if (m_texture)
        m_texture->Release();
    m_texture = newTexture;
}

void ImageDataD3D::releaseDeviceResources()
{
    setTexture(nullptr);
    lockedBits = nullptr;
    locked = false;
    // The lock count is reset along with the texture, so no lock outlives a release.
    lockCount = 0;
    contentLost = true;
    pitch = 0;
}

void ImageDataD3D::clearToTransparent()
{
    clearBeyond(0, 0);
}

void ImageDataD3D::clearBeyond(int32_t width, int32_t height)
{
    // On a 128x64 texture with width 100 and height 60, rows 0 to 59 are cleared from x 100 on and
    // rows 60 to 63 in full. Nothing happens when the block covers the whole texture.
    if (width >= textureWidth && height >= textureHeight)
        return;
    if (!lock(false))
        return;
    uint8_t* row = static_cast<uint8_t*>(lockedBits);
    for (int32_t y = 0; y < textureHeight; ++y, row += pitch) {
        uint32_t* pixel = reinterpret_cast<uint32_t*>(row);
        for (int32_t x = y < height ? width : 0; x < textureWidth; ++x)
            pixel[x] = 0x00FFFFFFu;
    }
    unlock();
}

IDirect3DTexture9* ImageDataD3D::texture()
{
    return m_texture;
}

bool ImageDataD3D::doLock(bool readOnly)
{
    if (!m_texture)
        return false;
    D3DLOCKED_RECT lockedRect;
    if (FAILED(m_texture->LockRect(0, &lockedRect, nullptr, readOnly ? D3DLOCK_READONLY : 0)))
        return false;
    pitch = static_cast<uint32_t>(lockedRect.Pitch);
    lockedBits = lockedRect.pBits;
    locked = true;
    return true;
}

bool ImageDataD3D::doUnlock()
{
    if (!m_texture)
        return false;
    m_texture->UnlockRect(0);
    lockedBits = nullptr;
    locked = false;
    return true;
}

} // namespace Kb2
