// An image that is also a render target: a render-target texture, its level
// surface as the target, and a copy of the pixels in system memory, which
// keeps the picture across a lost device and is what locking reads and
// writes. A copy of the back buffer is one too (its texture is made when it
// is first drawn with).
#pragma once

#include "engine/media/BufferD3D.h"
#include "engine/media/ImageDataD3D.h"

namespace Kb2 {

class ImageDataBufferD3D : public BufferD3D, public ImageDataD3D {
    KB2_CLASS_RECORD(ImageDataBufferD3D)

public:
    // References are taken to the three objects (any may be null).
    ImageDataBufferD3D(IDirect3DTexture9* texture, IDirect3DSurface9* targetSurface, IDirect3DSurface9* memoryCopy,
                       int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight,
                       D3DFORMAT format);
    ~ImageDataBufferD3D() override;

    BaseObject* interfaceOwner() override { return this; }

    // Copies what was drawn into the system-memory copy.
    void endDraw() override;
    // restore.
    void createSurface() override;
    // Releases the target surface and the texture.
    void releaseDeviceResources() override;
    // A new render-target texture from the system-memory copy.
    void restore() override;
    IDirect3DTexture9* texture() override;
    void* bits() override { return lockedBits; }

    // Locks work on the system-memory copy; a write lock's unlock copies it
    // to the target.
    bool doLock(bool readOnly) override;
    bool doUnlock() override;

    IDirect3DSurface9* memoryCopy;
    D3DFORMAT format;

private:
    bool makeMemoryCopy();
};

} // namespace Kb2
