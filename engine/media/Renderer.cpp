/*
 * Gives the device-independent part of the renderer: its default settings, the bookkeeping of the
 * current target and texture, the texture-size rules, ownership of the default target and its
 * drawing context, and the reaction to window messages. The device work is left to the back end's
 * overrides.
 */
#include "engine/media/Renderer.h"

#include "engine/core/Message.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageData.h"
#include "engine/media/IndexBufferD3D.h"
#include "engine/media/VertexBufferD3D.h"

namespace Kb2 {

// The texture limits stay at 1024 until a back end reads the device's, and 40000 vertices are used
// until setVertexCapacity changes it.
Renderer::Renderer()
    : initialized(false),
      separateAlphaBlend(true),
      vsync(true),
      noRenderTargets(false),
      powerOfTwoTextures(false),
      squareTextures(false),
      defaultTarget(nullptr),
      maxTextureWidth(1024),
      maxTextureHeight(1024),
      vertexCapacity(40000),
      currentTarget(nullptr),
      currentTexture(nullptr)
{
}

Renderer::~Renderer()
{
    releaseBuffers();
}

void Renderer::present() {}

void Renderer::setRenderTarget(iRenderTarget* target)
{
    // The target is recorded first. The default target gets the full default transforms, any other
    // target an orthographic projection of its own size, and null only clears the record.
    currentTarget = target;
    if (target == defaultTarget)
        setDefaultTransforms();
    else if (target)
        setProjection(static_cast<float>(target->targetWidth()), static_cast<float>(target->targetHeight()));
}

void Renderer::setTexture(ImageData* texture)
{
    currentTexture = texture;
}

ImageData* Renderer::createImageToFill(int width, int height)
{
    // A blank image already satisfies "clear outside the filled part", so the base class needs
    // nothing more specific.
    return createImage(width, height);
}

void Renderer::sliceWritten(VertexBufferSlice&, uint32_t) {}

void Renderer::evictManagedResources() {}

void Renderer::reservedHook() {}

bool Renderer::windowFullscreen() const
{
    return false;
}

void Renderer::onMessage(const Message& message)
{
    const uint32_t type = message.getTypeId();
    // A minimise or restore only matters while the window is full screen, where it changes between
    // full-screen and windowed present parameters.
    if (type == MESSAGE_FULLSCREEN_CHANGED || (type == MESSAGE_MINIMIZED_CHANGED && windowFullscreen()))
        resetDevice();
}

std::string Renderer::errorText(int code)
{
    // The codes follow the Error enum; anything else, such as -1 or 10, gives "Unknown error.".
    switch (code) {
    case 0: return "None.";
    case 1: return "DirectX DLL not found.\nPlease make sure DirectX 9 or higher is installed.";
    case 2: return "No DirectX create function.";
    case 3: return "Re-initialization failed.";
    case 4: return "Failed to create a DirectX object.";
    case 5: return "No device has the required capabilities.\nPlease make DirectX is enabled on your computer.";
    case 6: return "This video card does not support the minimum texture size.";
    case 7: return "Could not read the adapter ID.";
    case 8: return "Failed to create a DirectX device.";
    case 9: return "The DirectX device was NULL.";
    default: return "Unknown error.";
    }
}

void Renderer::adjustTextureSize(int& width, int& height) const
{
    // The loops stop at 1 << 30 so a huge side cannot overflow. Example: 300 x 100 becomes 512 x
    // 128, then 512 x 512 if squares are also required.
    if (powerOfTwoTextures) {
        int w = 1;
        while (w < width && w < (1 << 30))
            w <<= 1;
        int h = 1;
        while (h < height && h < (1 << 30))
            h <<= 1;
        width = w;
        height = h;
    }
    if (squareTextures) {
        const int side = width > height ? width : height;
        width = side;
        height = side;
    }
}

void Renderer::releaseBuffers()
{
    // The buffers and drawing context are dropped before the target is deleted, and currentTarget
    // is cleared first so it never points at the deleted target.
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
    defaultGraphics = nullptr;
    if (currentTarget == defaultTarget)
        currentTarget = nullptr;
    delete defaultTarget;
    defaultTarget = nullptr;
}

void Renderer::setDefaultTarget(BufferD3D* target)
{
    // The old target is deleted here, so a current target that pointed at it is cleared first.
    if (currentTarget == defaultTarget)
        currentTarget = nullptr;
    delete defaultTarget;
    defaultTarget = target;
    defaultGraphics = nullptr;
    // A null target leaves no default drawing context.
    if (target)
        defaultGraphics = target->createGraphics();
}

void Renderer::setVertexCapacity(int32_t capacity)
{
    // Values below 1 are ignored. Larger ones are capped: 100000 becomes 65536.
    if (capacity < 1)
        return;
    vertexCapacity = capacity > MAX_VERTEX_CAPACITY ? MAX_VERTEX_CAPACITY : capacity;
}

} // namespace Kb2
