/*
 * Holds one COM reference on a Direct3D surface at a time: setSurface takes a reference to the new
 * surface and drops the old one, and the destructor and releaseSurface both pass null to it.
 * isReady calls createSurface, which does nothing here, when no surface is held.
 */
#include "engine/media/BufferD3D.h"

#include "engine/media/Graphics.h"

namespace Kb2 {

BufferD3D::BufferD3D(IDirect3DSurface9* newSurface, int32_t w, int32_t h)
    : width(w), height(h), offset(0, 0), surface(nullptr)
{
    setSurface(newSurface);
}

BufferD3D::~BufferD3D()
{
    setSurface(nullptr);
}

void BufferD3D::setSurface(IDirect3DSurface9* newSurface)
{
    // Adding the new reference before releasing the old keeps a surface alive when it is set to
    // itself.
    if (newSurface)
        newSurface->AddRef();
    if (surface)
        surface->Release();
    surface = newSurface;
}

void BufferD3D::releaseSurface()
{
    setSurface(nullptr);
}

void BufferD3D::beginDraw() {}

void BufferD3D::endDraw() {}

void BufferD3D::createSurface() {}

bool BufferD3D::isReady()
{
    if (!surface)
        createSurface();
    return surface != nullptr;
}

Graphics* BufferD3D::createGraphics()
{
    return new Graphics(this);
}

} // namespace Kb2
