// The renderer on Direct3D 9 (here the system layer's software device,
// loaded by name as "d3d9.dll"): one device for the game window, the render
// states 2-D drawing needs (no lighting, alpha blending, linear filtering,
// clamped addressing), every state cached so that only changes reach the
// device, blend modes and batch types mapped onto device states and
// primitives, managed and render-target textures, and the rebuild after a
// lost device.
#pragma once

#include <cstdint>

#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Renderer.h"
#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

class ImageDataD3D;
class VertexDeclarationD3D;

class RendererD3D : public Renderer {
    KB2_CLASS_RECORD(RendererD3D)

public:
    struct DisplayMode {
        int32_t width = 0;
        int32_t height = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        bool portrait = false;
        uint32_t adapter = 0;
        uint32_t spare = 0;
    };

    RendererD3D();
    // Releases the buffers, the vertex declaration, the device and the
    // Direct3D object, and frees the library.
    ~RendererD3D() override;

    int initialize() override;
    int resetDevice() override;
    void updateProjection() override;
    void setProjection(float width, float height) override;
    void setDefaultTransforms() override;
    void beginScene() override;
    bool endScene() override;
    void present() override;
    int restore() override;
    bool isDeviceLost() override { return deviceLost; }
    bool checkDevice() override;
    void markDeviceLost() override { deviceLost = true; }
    void createDefaultTarget() override;
    void setBlendMode(int mode) override;
    void setAlphaBlend(bool enabled) override;
    void setRenderTarget(iRenderTarget* target) override;
    void setTexture(ImageData* texture) override;
    void clear(const Color& color) override;
    void drawBatch(VertexBufferSlice& slice) override;
    ImageData* createImage(int width, int height) override;
    ImageData* createImageToFill(int width, int height) override;
    ImageData* createRenderTarget(int width, int height, bool alpha) override;
    ImageData* captureBackBuffer() override;
    void evictManagedResources() override;

    // The projection mapping pixel (0, 0) of a w x h target to its top-left
    // corner (y downwards), for content moved by (x, y) and scaled by s.
    static D3DMATRIX buildOrthoProjection(float w, float h, float x, float y, float s);

    // The device of the renderer singleton when it is this kind, else null.
    static IDirect3DDevice9* activeDevice();

    // Where the renderer asks whether the game's pictures are made for a
    // wide screen (the application's flag); without a source they are not.
    typedef bool (*WideScreenSource)();
    static void setWideScreenSource(WideScreenSource source);
    IDirect3DDevice9* getDevice() const { return device; }

    HMODULE library;
    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
    D3DPRESENT_PARAMETERS presentParameters;
    D3DCAPS9 caps;
    DisplayMode displayMode;
    Point_t<int> letterboxOffset;
    float contentScale;
    D3DMATRIX defaultProjection;
    D3DMATRIX identity4x4;
    bool deviceLost;
    SmartPtr<VertexDeclarationD3D> vertexDeclaration;
    // State caches.
    DWORD sourceBlend;
    DWORD destinationBlend;
    DWORD alphaBlendOperation;
    bool separateAlphaOn;
    bool spare;
    int32_t stageMode;
    bool alphaBlendOn;

protected:
    // The game window: its handle, client size and state, and the
    // application's wide-screen content flag.
    virtual HWND windowHandle() const;
    virtual void windowClientSize(int32_t& width, int32_t& height) const;
    bool windowFullscreen() const override;
    virtual bool windowMinimized() const;
    virtual bool wideScreenContent() const;

    int chooseDisplayMode();
    void fillPresentParameters();
    void setDefaultRenderStates();
    void createSharedBuffers();
    // A managed texture of the image's size, not cleared yet.
    ImageDataD3D* createManagedImage(int width, int height);
    // Texture stage 0 for a batch: 1 texture, 0 alpha-only texture, 2 none.
    void setTextureStages(const VertexBufferSlice& slice);
    // The size of the default target: the client size when windowed, the
    // display size in full screen.
    void targetSize(int32_t& width, int32_t& height) const;
    bool fullscreenActive() const { return windowFullscreen() && !windowMinimized(); }

    // What the device has bound, behind the renderer's current target and
    // texture (both can be remade while their owners stay the same).
    IDirect3DBaseTexture9* m_boundTexture;
    IDirect3DSurface9* m_boundSurface;
};

} // namespace Kb2
