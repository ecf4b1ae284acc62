/*
 * A render-target image whose pixels live twice: a default-pool render-target texture the device
 * draws into, and a system-memory surface made on demand. endDraw reads the target back into
 * memory, locks map the memory copy, and a write unlock or a restore pushes the memory copy back
 * up to the target surface. Releasing device resources drops the texture and the surface but keeps
 * the memory copy, which is how the picture outlives a lost device.
 */
#include "engine/media/ImageDataBufferD3D.h"

#include "engine/media/RendererD3D.h"

namespace Kb2 {

ImageDataBufferD3D::ImageDataBufferD3D(IDirect3DTexture9* texture, IDirect3DSurface9* targetSurface,
                                       IDirect3DSurface9* copy, int32_t w, int32_t h, int32_t tw, int32_t th,
                                       D3DFORMAT textureFormat)
    : BufferD3D(targetSurface, w, h),
      ImageDataD3D(texture, false, w, h, tw, th),
      memoryCopy(copy),
      format(textureFormat)
{
    // The texture and the target surface are handed to the base constructors; only the memory copy
    // is referenced here.
    if (memoryCopy)
        memoryCopy->AddRef();
}

ImageDataBufferD3D::~ImageDataBufferD3D()
{
    if (memoryCopy) {
        // An outstanding lock is ended before the surface is released.
        if (ImageData::locked)
            memoryCopy->UnlockRect();
        memoryCopy->Release();
        memoryCopy = nullptr;
    }
    ImageData::locked = false;
}

bool ImageDataBufferD3D::makeMemoryCopy()
{
    // Made once, at the texture size and in the buffer's format, in system memory.
    if (memoryCopy)
        return true;
    IDirect3DDevice9* device = RendererD3D::activeDevice();
    return device && SUCCEEDED(device->CreateOffscreenPlainSurface(textureWidth, textureHeight, format,
                                                                   D3DPOOL_SYSTEMMEM, &memoryCopy, nullptr));
}

void ImageDataBufferD3D::endDraw()
{
    IDirect3DDevice9* device = RendererD3D::activeDevice();
    // The readback needs both the target surface and the memory copy, and is skipped when either
    // is missing.
    if (device && surface && makeMemoryCopy())
        device->GetRenderTargetData(surface, memoryCopy);
}

void ImageDataBufferD3D::createSurface()
{
    restore();
}

void ImageDataBufferD3D::releaseDeviceResources()
{
    releaseSurface();
    setTexture(nullptr);
    contentLost = true;
    pitch = 0;
}

void ImageDataBufferD3D::restore()
{
    IDirect3DDevice9* device = RendererD3D::activeDevice();
    if (!device)
        return;
    // The size is worked out again from the asked size through the renderer's rules, not taken
    // from the stored texture size.
    int32_t w = ImageData::width;
    int32_t h = ImageData::height;
    if (Renderer* renderer = Renderer::getInstance())
        renderer->adjustTextureSize(w, h);
    IDirect3DTexture9* newTexture = nullptr;
    if (FAILED(device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, D3DUSAGE_RENDERTARGET, format,
                                     D3DPOOL_DEFAULT, &newTexture, nullptr)) ||
        !newTexture)
        return;
    IDirect3DSurface9* level = nullptr;
    newTexture->GetSurfaceLevel(0, &level);
    setTexture(newTexture);
    setSurface(level);
    // The references from CreateTexture and GetSurfaceLevel are given up once handed over;
    // setTexture takes its own.
    if (level)
        level->Release();
    newTexture->Release();
    // contentLost is cleared only when the memory copy was uploaded; a new texture without a copy
    // stays lost.
    if (memoryCopy && surface && SUCCEEDED(device->UpdateSurface(memoryCopy, nullptr, surface, nullptr)))
        contentLost = false;
}

IDirect3DTexture9* ImageDataBufferD3D::texture()
{
    // A back-buffer copy has no texture until it is first drawn with.
    if (!surface || !m_texture)
        restore();
    return m_texture;
}

bool ImageDataBufferD3D::doLock(bool readOnly)
{
    if (!memoryCopy)
        return false;
    D3DLOCKED_RECT lockedRect;
    if (FAILED(memoryCopy->LockRect(&lockedRect, nullptr, readOnly ? D3DLOCK_READONLY : 0)))
        return false;
    // The pitch is that of the memory surface, not of the texture.
    pitch = static_cast<uint32_t>(lockedRect.Pitch);
    lockedBits = lockedRect.pBits;
    ImageData::locked = true;
    return true;
}

bool ImageDataBufferD3D::doUnlock()
{
    if (!memoryCopy)
        return false;
    memoryCopy->UnlockRect();
    lockedBits = nullptr;
    ImageData::locked = false;
    // Only with lockFlag clear is the memory copy pushed up, and the target is restored first if
    // it is gone.
    if (!lockFlag) {
        if (!surface)
            restore();
        IDirect3DDevice9* device = RendererD3D::activeDevice();
        if (device && surface)
            device->UpdateSurface(memoryCopy, nullptr, surface, nullptr);
    }
    return true;
}

} // namespace Kb2
