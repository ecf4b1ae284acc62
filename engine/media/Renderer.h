// The engine's graphics back end (RendererD3D is the one implementation): a
// singleton made by the "renderer" command. It owns the default render
// target (the back buffer) and the drawing context drawing into it, the two
// shared geometry buffers every drawing context writes into, the current
// target and texture, and the device's texture-size rules. It resets the
// device when the game window's full-screen state changes. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/Color.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iMessageListener.h"

namespace Kb2 {

class BufferD3D;
class Graphics;
class ImageData;
class IndexBufferD3D;
class VertexBufferD3D;
class VertexBufferSlice;
class iRenderTarget;

class Renderer : public BaseObject, public iMessageListener, public iInstance<Renderer> {
    KB2_CLASS_RECORD(Renderer)

public:
    // Result codes of initialize and resetDevice.
    enum Error {
        ERROR_NONE = 0,
        ERROR_NO_LIBRARY = 1,
        ERROR_NO_CREATE_FUNCTION = 2,
        ERROR_RESET_FAILED = 3,
        ERROR_NO_DIRECT3D = 4,
        ERROR_NO_CAPABLE_DEVICE = 5,
        ERROR_TEXTURE_SIZE = 6,
        ERROR_NO_ADAPTER_ID = 7,
        ERROR_NO_DEVICE = 8,
        ERROR_NULL_DEVICE = 9
    };
    // The game window's messages: its full-screen state changed, its
    // minimised state changed.
    static constexpr uint32_t MESSAGE_FULLSCREEN_CHANGED = 0x202;
    static constexpr uint32_t MESSAGE_MINIMIZED_CHANGED = 0x205;
    // Indices are 16 bits wide: no more vertices than they can reach.
    static constexpr int32_t MAX_VERTEX_CAPACITY = 65536;

    Renderer();
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts the device: 0 or an error code.
    virtual int initialize() = 0;
    // Recreates what the device lost: 0, 3 while the device is still lost
    // (or its reset failed), or another error code.
    virtual int resetDevice() = 0;
    // The default projection from the window, then the default transforms.
    virtual void updateProjection() = 0;
    // Projection for an off-screen target of that size.
    virtual void setProjection(float width, float height) = 0;
    virtual void setDefaultTransforms() = 0;
    virtual void beginScene() = 0;
    virtual bool endScene() = 0;
    virtual void present();
    virtual int restore() = 0;
    virtual bool isDeviceLost() = 0;
    // Tests the device when not already lost; returns the lost flag.
    virtual bool checkDevice() = 0;
    virtual void markDeviceLost() = 0;
    virtual void createDefaultTarget() = 0;
    virtual void setBlendMode(int mode) = 0;
    virtual void setAlphaBlend(bool enabled) = 0;
    // currentTarget = target, then the projection for it.
    virtual void setRenderTarget(iRenderTarget* target);
    virtual void setTexture(ImageData* texture);
    virtual void clear(const Color& color) = 0;
    virtual void drawBatch(VertexBufferSlice& slice) = 0;
    // A blank managed texture, or null when refused.
    virtual ImageData* createImage(int width, int height) = 0;
    // A managed texture whose top-left width x height the caller fills at
    // once: only the rest of it need be cleared. createImage here.
    virtual ImageData* createImageToFill(int width, int height);
    // A render-target texture, or null when refused.
    virtual ImageData* createRenderTarget(int width, int height, bool alpha) = 0;
    // A copy of the back buffer.
    virtual ImageData* captureBackBuffer() = 0;
    // Told after a drawing context has filled a slice; nothing here.
    virtual void sliceWritten(VertexBufferSlice& slice, uint32_t value);
    virtual void evictManagedResources();
    virtual void reservedHook();

    // 0x202 always resets the device; 0x205 only in full screen.
    void onMessage(const Message& message) override;

    static std::string errorText(int code);
    // Raises each side to a power of two and/or makes the texture square,
    // as the device requires.
    void adjustTextureSize(int& width, int& height) const;
    // Releases the shared buffers and the default drawing context and
    // deletes the default target (tear-down).
    void releaseBuffers();
    // Replaces (and deletes) the default target and makes its drawing
    // context.
    void setDefaultTarget(BufferD3D* target);
    // The "vertices" setting, kept within what 16-bit indices reach.
    void setVertexCapacity(int32_t capacity);

    bool initialized;
    bool separateAlphaBlend;
    bool vsync;
    bool noRenderTargets;
    bool powerOfTwoTextures;
    bool squareTextures;
    BufferD3D* defaultTarget;
    SmartPtr<VertexBufferD3D> vertexBuffer;
    SmartPtr<IndexBufferD3D> indexBuffer;
    int32_t maxTextureWidth;
    int32_t maxTextureHeight;
    int32_t vertexCapacity;
    iRenderTarget* currentTarget;
    // Set on the main thread as it draws; image data let go on a loader's
    // or a helper's thread (a picture that failed half made) looks at it
    // as it goes.
    std::atomic<ImageData*> currentTexture;
    SmartPtr<Graphics> defaultGraphics;

protected:
    // Whether the game window is in full-screen mode.
    virtual bool windowFullscreen() const;
};

} // namespace Kb2
