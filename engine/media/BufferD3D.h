// A render target over a Direct3D surface: the back buffer (the renderer's
// default target) or the level of a render-target texture. Not reference
// counted: the renderer deletes its default target.
#pragma once

#include <cstdint>

#include "engine/media/iRenderTarget.h"

namespace Kb2 {

class BufferD3D : public iRenderTarget {
    KB2_CLASS_RECORD(BufferD3D)

public:
    // Takes its own reference to the surface (which may be null).
    BufferD3D(IDirect3DSurface9* surface, int32_t width, int32_t height);
    ~BufferD3D() override;
    BufferD3D(const BufferD3D&) = delete;
    BufferD3D& operator=(const BufferD3D&) = delete;

    void releaseSurface() override;
    void beginDraw() override;
    void endDraw() override;
    void createSurface() override;
    bool isReady() override;
    Graphics* createGraphics() override;

    int32_t targetWidth() const override { return width; }
    int32_t targetHeight() const override { return height; }
    Point_t<int> targetOffset() const override { return offset; }
    IDirect3DSurface9* targetSurface() const override { return surface; }

    // Replaces the surface (a reference is taken).
    void setSurface(IDirect3DSurface9* newSurface);

    int32_t width;
    int32_t height;
    Point_t<int> offset;
    IDirect3DSurface9* surface;
};

} // namespace Kb2
