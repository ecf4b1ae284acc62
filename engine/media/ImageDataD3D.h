// Image data held in a Direct3D texture (one level, A8R8G8B8). Locking maps
// the whole texture level; the pitch and pixel pointer are valid until the
// last unlock.
#pragma once

#include "engine/media/ImageData.h"
#include "platform/d3d9/d3d9.h"

namespace Kb2 {

class ImageDataD3D : public ImageData {
    KB2_CLASS_RECORD(ImageDataD3D)

public:
    // Takes its own reference to the texture (which may be null).
    ImageDataD3D(IDirect3DTexture9* texture, bool managed, int32_t width, int32_t height, int32_t textureWidth,
                 int32_t textureHeight);
    ~ImageDataD3D() override;

    // Releases the texture.
    void releaseDeviceResources() override;
    void* bits() override { return lockedBits; }
    // Every pixel of the texture, padding included, becomes 0x00FFFFFF.
    void clearToTransparent() override;
    // The same for the pixels right of `width` and below `height` only.
    void clearBeyond(int32_t width, int32_t height);
    // The texture to draw with.
    virtual IDirect3DTexture9* texture();

    bool doLock(bool readOnly) override;
    bool doUnlock() override;

protected:
    void setTexture(IDirect3DTexture9* newTexture);

    void* lockedBits;
    IDirect3DTexture9* m_texture;
};

} // namespace Kb2
