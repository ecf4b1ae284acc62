/*
 * Implements the renderer on Direct3D 9, loaded from its library at run time. initialize picks the
 * display mode, creates the device sized from the game window, then builds the default target over
 * the back buffer and the shared vertex and index buffers. The blend, alpha and texture-stage
 * states are cached in fields so that each batch writes only what changed. endScene draws the
 * letterbox bands and, when the device is lost, calls resetDevice, which rebuilds the target, the
 * buffers and the states. Managed textures, render-target textures and back-buffer captures are
 * also made here, each limited to 1024 pixels a side.
 */
#include "engine/media/RendererD3D.h"

#include <cmath>
#include <cstring>

#include "engine/core/GameWindow.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageDataBufferD3D.h"
#include "engine/media/ImageManager.h"
#include "engine/media/IndexBufferD3D.h"
#include "engine/media/VertexBufferD3D.h"
#include "engine/media/VertexBufferSlice.h"
#include "engine/media/VertexDeclarationD3D.h"

namespace Kb2 {

namespace {

// The largest image the renderer makes, on any device.
const int kMaxImageSize = 1024;

// Texture stage 0 per mode (0 alpha-only texture, 1 texture, 2 none):
// COLOROP, COLORARG1, ALPHAOP, ALPHAARG1.
const D3DTEXTURESTAGESTATETYPE kStageStates[4] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_ALPHAOP,
                                                  D3DTSS_ALPHAARG1};
// One row per stage mode. MODULATE multiplies by ARG2, which setDefaultRenderStates makes the
// diffuse colour: row 0 takes the colour from the vertices and the alpha from texture times
// vertex, row 1 multiplies both, and row 2 uses the vertices alone.
const DWORD kStageValues[3][4] = {
    {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE},
    {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TEXTURE},
    {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
};

// A zeroed matrix with ones on the diagonal.
D3DMATRIX identityMatrix()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

} // namespace

// The cached states start at the values setDefaultRenderStates writes. stageMode 1 means the stage
// is taken to already hold row 1 of kStageValues.
RendererD3D::RendererD3D()
    : library(nullptr),
      direct3d(nullptr),
      device(nullptr),
      letterboxOffset(0, 0),
      contentScale(1.0f),
      defaultProjection(identityMatrix()),
      identity4x4(identityMatrix()),
      deviceLost(false),
      sourceBlend(D3DBLEND_SRCALPHA),
      destinationBlend(D3DBLEND_INVSRCALPHA),
      alphaBlendOperation(D3DBLENDOP_MAX),
      separateAlphaOn(false),
      spare(false),
      stageMode(1),
      alphaBlendOn(true),
      m_boundTexture(nullptr),
      m_boundSurface(nullptr)
{
    // Zeroed until initialize and fillPresentParameters fill them in.
    std::memset(&presentParameters, 0, sizeof(presentParameters));
    std::memset(&caps, 0, sizeof(caps));
}

RendererD3D::~RendererD3D()
{
    // The buffers and declaration made on the device go before the device, and the library goes
    // last, after the Direct3D object it produced.
    releaseBuffers();
    vertexDeclaration = nullptr;
    if (device) {
        device->Release();
        device = nullptr;
    }
    if (direct3d) {
        direct3d->Release();
        direct3d = nullptr;
    }
    if (library) {
        FreeLibrary(library);
        library = nullptr;
    }
}

IDirect3DDevice9* RendererD3D::activeDevice()
{
    // Null when there is no renderer or it is not the Direct3D back end.
    RendererD3D* renderer = dynamic_cast<RendererD3D*>(Renderer::getInstance());
    return renderer ? renderer->device : nullptr;
}

// ---------------------------------------------------------------------------
// The game window.

HWND RendererD3D::windowHandle() const
{
    GameWindow* window = GameWindow::getInstance();
    return window ? window->getHandle() : nullptr;
}

void RendererD3D::windowClientSize(int32_t& width, int32_t& height) const
{
    // A missing window gives 0 x 0.
    width = 0;
    height = 0;
    if (GameWindow* window = GameWindow::getInstance()) {
        const GameWindow::Rect client = window->getClientRect();
        width = client.width;
        height = client.height;
    }
}

bool RendererD3D::windowFullscreen() const
{
    GameWindow* window = GameWindow::getInstance();
    return window && window->isFullscreen();
}

bool RendererD3D::windowMinimized() const
{
    GameWindow* window = GameWindow::getInstance();
    return window && window->isMinimized();
}

namespace {

// Null means no source, and wideScreenContent is then false.
RendererD3D::WideScreenSource g_wideScreenSource = nullptr;

} // namespace

void RendererD3D::setWideScreenSource(WideScreenSource source)
{
    g_wideScreenSource = source;
}

bool RendererD3D::wideScreenContent() const
{
    return g_wideScreenSource && g_wideScreenSource();
}

void RendererD3D::targetSize(int32_t& width, int32_t& height) const
{
    // In full screen the back buffer is the display-mode size; otherwise it is the client area.
    if (fullscreenActive()) {
        width = displayMode.width;
        height = displayMode.height;
    } else {
        windowClientSize(width, height);
    }
}

// ---------------------------------------------------------------------------
// Start-up and reset.

int RendererD3D::initialize()
{
    // Each step depends on the one before it. A failure returns its code and leaves what was
    // already acquired to the destructor.
    library = LoadLibraryA("d3d9.dll");
    if (!library)
        return ERROR_NO_LIBRARY;
    LPDIRECT3DCREATE9 create = reinterpret_cast<LPDIRECT3DCREATE9>(GetProcAddress(library, "Direct3DCreate9"));
    if (!create)
        return ERROR_NO_CREATE_FUNCTION;
    direct3d = create(D3D_SDK_VERSION);
    if (!direct3d)
        return ERROR_NO_DIRECT3D;
    // This comes before fillPresentParameters, which sizes the back buffer from displayMode.
    int result = chooseDisplayMode();
    if (result != ERROR_NONE)
        return result;
    D3DADAPTER_IDENTIFIER9 identifier;
    if (FAILED(direct3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier)))
        return ERROR_NO_ADAPTER_ID;
    if (FAILED(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
        return ERROR_NO_CAPABLE_DEVICE;
    maxTextureWidth = static_cast<int32_t>(caps.MaxTextureWidth);
    maxTextureHeight = static_cast<int32_t>(caps.MaxTextureHeight);
    fillPresentParameters();
    // Hardware vertex processing is used only where the device offers hardware transform and
    // lighting; createSharedBuffers applies the same test to its vertex buffer.
    const DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                ? (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED)
                                : (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, windowHandle(), behaviour,
                                      &presentParameters, &device)) ||
        !device) {
        // Keeps a failed creation from leaving a pointer behind.
        device = nullptr;
        return ERROR_NO_DEVICE;
    }
    // The projection and states need the device, and the target and buffers are built on it.
    updateProjection();
    setDefaultRenderStates();
    createDefaultTarget();
    createSharedBuffers();
    // adjustTextureSize reads these from now on, so images made later obey the device's size
    // rules.
    powerOfTwoTextures = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    squareTextures = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    if (!(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND))
        separateAlphaBlend = false;
    initialized = true;
    return ERROR_NONE;
}

int RendererD3D::chooseDisplayMode()
{
    D3DDISPLAYMODE mode;
    std::memset(&mode, 0, sizeof(mode));
    if (!direct3d || FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        return ERROR_NO_CAPABLE_DEVICE;
    // The full-screen back buffer is the window's client size in the
    // desktop's format.
    windowClientSize(displayMode.width, displayMode.height);
    displayMode.format = mode.Format;
    // Example: a 600 x 800 client area is portrait.
    displayMode.portrait = displayMode.height > displayMode.width;
    displayMode.adapter = D3DADAPTER_DEFAULT;
    displayMode.spare = 0;
    return ERROR_NONE;
}

void RendererD3D::fillPresentParameters()
{
    std::memset(&presentParameters, 0, sizeof(presentParameters));
    // A minimised full-screen window is given windowed parameters.
    const bool windowed = !windowFullscreen() || windowMinimized();
    int32_t width = displayMode.width, height = displayMode.height;
    if (windowed)
        windowClientSize(width, height);
    // A negative size is clamped to 0.
    presentParameters.BackBufferWidth = static_cast<UINT>(width > 0 ? width : 0);
    presentParameters.BackBufferHeight = static_cast<UINT>(height > 0 ? height : 0);
    presentParameters.BackBufferFormat = displayMode.format;
    presentParameters.BackBufferCount = 1;
    presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.hDeviceWindow = windowHandle();
    presentParameters.Windowed = windowed ? TRUE : FALSE;
    presentParameters.EnableAutoDepthStencil = FALSE;
    presentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    presentParameters.Flags = 0;
    presentParameters.FullScreen_RefreshRateInHz = 0;
    // With vsync, Present waits for one vertical retrace; without it, Present shows the frame at
    // once.
    presentParameters.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void RendererD3D::setDefaultRenderStates()
{
    // The cached fields are reset even with no device, so that later comparisons in setBlendMode
    // start from these defaults.
    sourceBlend = D3DBLEND_SRCALPHA;
    destinationBlend = D3DBLEND_INVSRCALPHA;
    alphaBlendOperation = D3DBLENDOP_MAX;
    separateAlphaOn = false;
    stageMode = 1;
    alphaBlendOn = true;
    if (!device)
        return;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    clear(Color());
    DWORD value = 0;
    // Reads the device's actual separate-alpha and alpha blend-op settings, so the cache matches
    // it. Separate alpha counts as on only if the back end also supports it.
    if (SUCCEEDED(device->GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, &value)))
        separateAlphaOn = value == 1 && separateAlphaBlend;
    if (SUCCEEDED(device->GetRenderState(D3DRS_BLENDOPALPHA, &value)))
        alphaBlendOperation = value;
    device->SetVertexShader(nullptr);
}

void RendererD3D::createDefaultTarget()
{
    // The default target is made once and then only given the new back
    // buffer: drawing contexts (the renderer's own among them, perhaps in
    // the middle of ending a frame when a lost device is reset) keep
    // pointing at it.
    IDirect3DSurface9* backBuffer = nullptr;
    // With no back buffer, any reference obtained is dropped and the default target lets go of its
    // old surface, so nothing is drawn into it.
    if (!device || FAILED(device->GetRenderTarget(0, &backBuffer)) || !backBuffer) {
        if (backBuffer)
            backBuffer->Release();
        if (defaultTarget)
            defaultTarget->releaseSurface();
        return;
    }
    int32_t width = 0, height = 0;
    targetSize(width, height);
    // The letterbox offset applies only in full screen with wide-screen content; otherwise the
    // target starts at 0,0.
    const Point_t<int> offset =
        (fullscreenActive() && wideScreenContent()) ? letterboxOffset : Point_t<int>(0, 0);
    if (defaultTarget) {
        defaultTarget->setSurface(backBuffer);
        defaultTarget->width = width;
        defaultTarget->height = height;
        defaultTarget->offset = offset;
    } else {
        BufferD3D* target = new BufferD3D(backBuffer, width, height);
        target->offset = offset;
        setDefaultTarget(target);
    }
    // Drops the reference GetRenderTarget added.
    backBuffer->Release();
}

void RendererD3D::createSharedBuffers()
{
    // Cleared first, so with no device the buffers stay null.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    vertexDeclaration = nullptr;
    if (!device)
        return;
    const bool softwareProcessing = !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    vertexBuffer = VertexBufferD3D::create(device, static_cast<uint32_t>(vertexCapacity), softwareProcessing);
    // Half as many indices again as vertices: 40000 vertices give 60000 indices.
    indexBuffer = IndexBufferD3D::create(device, static_cast<uint32_t>(vertexCapacity) * 3 / 2);
    vertexDeclaration = VertexDeclarationD3D::create(device);
    // A failed creation binds null, and drawBatch then draws from nothing.
    device->SetVertexDeclaration(vertexDeclaration ? vertexDeclaration->declaration() : nullptr);
    device->SetStreamSource(0, vertexBuffer ? vertexBuffer->buffer() : nullptr, 0, VertexBufferD3D::STRIDE);
    device->SetIndices(indexBuffer ? indexBuffer->buffer() : nullptr);
}

int RendererD3D::resetDevice()
{
    // Resources the device does not manage, the back-buffer surface and the shared buffers are let
    // go before any Reset is tried.
    if (ImageManager* manager = ImageManager::getInstance())
        manager->releaseUnmanagedResources();
    if (defaultTarget)
        defaultTarget->releaseSurface();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    vertexDeclaration = nullptr;
    if (!device)
        return ERROR_NULL_DEVICE;
    // Still lost: the target and buffers are rebuilt on the current device and 3 is returned.
    // deviceLost stays as it was, so drawBatch may keep skipping.
    if (device->TestCooperativeLevel() == D3DERR_DEVICELOST) {
        createDefaultTarget();
        createSharedBuffers();
        return ERROR_RESET_FAILED;
    }
    // The window may have changed size or mode since the last reset, so the display mode and
    // present parameters are rebuilt.
    const int result = chooseDisplayMode();
    if (result != ERROR_NONE)
        return result;
    fillPresentParameters();
    if (FAILED(device->Reset(&presentParameters))) {
        // Not reset: the next frame tries again.
        createDefaultTarget();
        createSharedBuffers();
        deviceLost = true;
        return ERROR_RESET_FAILED;
    }
    // A reset device has nothing bound.
    m_boundTexture = nullptr;
    m_boundSurface = nullptr;
    // The cleared records make the next setTexture and setRenderTarget bind again instead of
    // skipping.
    currentTexture = nullptr;
    currentTarget = nullptr;
    createDefaultTarget();
    createSharedBuffers();
    // The states come after the buffers, and updateProjection then restores the world, view and
    // projection transforms.
    setDefaultRenderStates();
    updateProjection();
    deviceLost = false;
    return ERROR_NONE;
}

int RendererD3D::restore()
{
    return resetDevice();
}

bool RendererD3D::checkDevice()
{
    // Once lost, the device is not tested again; only a successful resetDevice clears the flag.
    if (!deviceLost && device)
        deviceLost = FAILED(device->TestCooperativeLevel());
    return deviceLost;
}

// ---------------------------------------------------------------------------
// Projection and scenes.

D3DMATRIX RendererD3D::buildOrthoProjection(float w, float h, float x, float y, float s)
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    // Maps pixels to clip space. Example: w 800, h 600, x = y = 0, s = 1 gives _11 = 0.0025 and
    // _22 = -1/300, so (0,0) goes to (-1,1) and (800,600) to (1,-1). x and y shift the origin by
    // that many display pixels; s = 0.5 makes 800 units span 1600 pixels.
    m._11 = 2.0f / (s * w);
    m._22 = -2.0f / (h * s);
    m._33 = 1.0f;
    m._41 = x * s * m._11 - 1.0f;
    m._42 = m._22 * y * s + 1.0f;
    m._44 = 1.0f;
    return m;
}

void RendererD3D::updateProjection()
{
    // With a letterbox offset in full screen, the content is scaled by contentScale and shifted
    // past the bands; otherwise one unit is one client pixel.
    if (fullscreenActive() && (letterboxOffset.x != 0 || letterboxOffset.y != 0)) {
        defaultProjection =
            buildOrthoProjection(static_cast<float>(displayMode.width), static_cast<float>(displayMode.height),
                                 static_cast<float>(letterboxOffset.x), static_cast<float>(letterboxOffset.y),
                                 1.0f / contentScale);
    } else {
        int32_t width = 0, height = 0;
        windowClientSize(width, height);
        defaultProjection = buildOrthoProjection(static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f,
                                                 1.0f);
    }
    setDefaultTransforms();
}

void RendererD3D::setProjection(float width, float height)
{
    if (!device)
        return;
    const D3DMATRIX projection = buildOrthoProjection(width, height, 0.0f, 0.0f, 1.0f);
    // Only the projection changes; world and view keep their values.
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

void RendererD3D::setDefaultTransforms()
{
    if (!device)
        return;
    device->SetTransform(D3DTS_WORLD, &identity4x4);
    device->SetTransform(D3DTS_VIEW, &identity4x4);
    device->SetTransform(D3DTS_PROJECTION, &defaultProjection);
}

void RendererD3D::beginScene()
{
    if (device)
        device->BeginScene();
}

bool RendererD3D::endScene()
{
    if (!device)
        return false;
    // Bands are drawn only in full screen with an offset and a back-buffer surface.
    if (fullscreenActive() && (letterboxOffset.x > 0 || letterboxOffset.y >= 1) && defaultTarget &&
        defaultTarget->surface) {
        // Black bands around the game area.
        const LONG width = displayMode.width, height = displayMode.height;
        const LONG ox = letterboxOffset.x, oy = letterboxOffset.y;
        IDirect3DSurface9* backBuffer = defaultTarget->surface;
        // With no horizontal offset, bands go only above and below. Example: height 1080, oy 60
        // fills rows 0-60 and 1020-1080.
        if (ox < 1) {
            const RECT top{0, 0, width, oy};
            const RECT bottom{0, height - oy, width, height};
            device->ColorFill(backBuffer, &top, 0xFF000000u);
            device->ColorFill(backBuffer, &bottom, 0xFF000000u);
        } else {
            // For wide-screen content the right band is what remains beyond a 16:9 area. Example:
            // 2560 x 1080 with ox 320: 2560 - 1920 - 320 = 320.
            const LONG band = wideScreenContent()
                                  ? width - static_cast<LONG>(std::floor(height * 16.0 / 9.0)) - ox
                                  : ox;
            const RECT left{0, 0, ox, height};
            const RECT right{width - band, 0, width, height};
            device->ColorFill(backBuffer, &left, 0xFF000000u);
            device->ColorFill(backBuffer, &right, 0xFF000000u);
            if (oy > 0) {
                const RECT top{ox, 0, width - band, oy};
                const RECT bottom{ox, height - oy, width - band, height};
                device->ColorFill(backBuffer, &top, 0xFF000000u);
                device->ColorFill(backBuffer, &bottom, 0xFF000000u);
            }
        }
    }
    device->EndScene();
    // A device lost during the frame is reset at once, and false is returned whatever the reset
    // gives.
    if (!checkDevice())
        return true;
    resetDevice();
    return false;
}

void RendererD3D::present()
{
    if (device)
        device->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// States.

void RendererD3D::setBlendMode(int mode)
{
    // An unknown mode keeps the current factors, but separate alpha is still switched off.
    DWORD source = sourceBlend;
    DWORD destination = destinationBlend;
    bool separate = false;
    switch (mode) {
    case 0: source = D3DBLEND_SRCALPHA; destination = D3DBLEND_INVSRCALPHA; break;
    case 1: source = D3DBLEND_SRCALPHA; destination = D3DBLEND_ONE; break;
    case 2: source = D3DBLEND_ONE; destination = D3DBLEND_ONE; break;
    case 3: source = D3DBLEND_DESTCOLOR; destination = D3DBLEND_ZERO; break;
    case 4:
    case 5: source = D3DBLEND_ONE; destination = D3DBLEND_ZERO; break;
    case 6:
        source = D3DBLEND_SRCALPHA;
        destination = D3DBLEND_INVSRCALPHA;
        separate = separateAlphaBlend;
        break;
    default: break;
    }
    // Without a device the cache is left unchanged.
    if (!device)
        return;
    if (source != sourceBlend) {
        device->SetRenderState(D3DRS_SRCBLEND, source);
        sourceBlend = source;
    }
    if (destination != destinationBlend) {
        device->SetRenderState(D3DRS_DESTBLEND, destination);
        destinationBlend = destination;
    }
    if (separate != separateAlphaOn) {
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, separate ? TRUE : FALSE);
        separateAlphaOn = separate;
    }
    // Separate alpha blending always uses the MAX operation for alpha.
    if (separateAlphaOn && alphaBlendOperation != D3DBLENDOP_MAX) {
        device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX);
        alphaBlendOperation = D3DBLENDOP_MAX;
    }
}

void RendererD3D::setAlphaBlend(bool enabled)
{
    if (device && enabled != alphaBlendOn) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, enabled ? TRUE : FALSE);
        alphaBlendOn = enabled;
    }
}

void RendererD3D::setTextureStages(const VertexBufferSlice& slice)
{
    // Mode 0 for an alpha-only texture, 1 for any other texture, 2 without one.
    const int32_t mode = slice.texture ? (slice.texture->alphaOnly ? 0 : 1) : 2;
    if (mode == stageMode || !device)
        return;
    for (int k = 0; k < 4; ++k) {
        // Only differing entries are written. Example: switching from mode 1 to mode 0 writes
        // COLOROP and COLORARG1 only.
        if (kStageValues[mode][k] != kStageValues[stageMode][k])
            device->SetTextureStageState(0, kStageStates[k], kStageValues[mode][k]);
    }
    stageMode = mode;
}

void RendererD3D::setRenderTarget(iRenderTarget* target)
{
    if (!target)
        return;
    // Asked before the surface is read.
    target->isReady();
    IDirect3DSurface9* surface = target->targetSurface();
    // Skipped only when both the target and its surface are unchanged; a target whose surface was
    // replaced is bound again.
    if (target == currentTarget && surface == m_boundSurface)
        return;
    if (device && surface) {
        device->SetRenderTarget(0, surface);
        m_boundSurface = surface;
    }
    // Runs even when the surface is null, so the projection follows the target while the device
    // keeps its old one.
    Renderer::setRenderTarget(target);
}

void RendererD3D::setTexture(ImageData* data)
{
    ImageDataD3D* d3dData = dynamic_cast<ImageDataD3D*>(data);
    IDirect3DTexture9* texture = d3dData ? d3dData->texture() : nullptr;
    // Both the image and its texture must match, so an image whose texture was recreated is bound
    // again.
    if (data == currentTexture && texture == m_boundTexture)
        return;
    if (data)
        data->stampUse();
    if (device)
        device->SetTexture(0, texture);
    m_boundTexture = texture;
    Renderer::setTexture(data);
}

void RendererD3D::clear(const Color& color)
{
    if (device)
        device->Clear(0, nullptr, D3DCLEAR_TARGET, color.packed(), 1.0f, 0);
}

void RendererD3D::drawBatch(VertexBufferSlice& slice)
{
    // Nothing is drawn while the device is lost.
    if (deviceLost || !device)
        return;
    if (slice.type == VertexBufferSlice::CLEAR) {
        clear(slice.color);
        return;
    }
    // Blend, alpha and stage states are applied for every batch type except CLEAR.
    setBlendMode(slice.blendMode);
    setAlphaBlend(slice.alphaBlend);
    setTextureStages(slice);
    if (slice.type == VertexBufferSlice::TRIANGLES) {
        setTexture(slice.texture);
        // Every draw counts as a use, so the image manager never releases
        // a texture that stays bound frame after frame.
        if (slice.texture)
            slice.texture->stampUse();
        switch (slice.variant) {
        case VertexBufferSlice::LIST:
            // Primitive counts come from the counts. Example: 7 indices make 2 triangles (the
            // extra index is ignored), and 5 strip or fan vertices make 3 triangles.
            if (slice.indexCount >= 3)
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, slice.firstVertex, slice.vertexCount,
                                             slice.firstIndex, slice.indexCount / 3);
            break;
        case VertexBufferSlice::STRIP:
            if (slice.vertexCount >= 3)
                device->DrawPrimitive(D3DPT_TRIANGLESTRIP, slice.firstVertex, slice.vertexCount - 2);
            break;
        default:
            if (slice.vertexCount >= 3)
                device->DrawPrimitive(D3DPT_TRIANGLEFAN, slice.firstVertex, slice.vertexCount - 2);
            break;
        }
    } else if (slice.type == VertexBufferSlice::LINES) {
        if (slice.variant == VertexBufferSlice::LIST) {
            // A line list uses vertexCount / 2 lines (5 vertices give 2); a strip uses vertexCount
            // - 1.
            if (slice.vertexCount >= 2)
                device->DrawPrimitive(D3DPT_LINELIST, slice.firstVertex, slice.vertexCount / 2);
        } else if (slice.vertexCount >= 2) {
            device->DrawPrimitive(D3DPT_LINESTRIP, slice.firstVertex, slice.vertexCount - 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Images.

ImageData* RendererD3D::createImage(int width, int height)
{
    // The whole texture is cleared to transparent.
    ImageDataD3D* data = createManagedImage(width, height);
    if (data)
        data->clearToTransparent();
    return data;
}

ImageData* RendererD3D::createImageToFill(int width, int height)
{
    ImageDataD3D* data = createManagedImage(width, height);
    // The caller writes the top-left width x height, so only the area beyond it is cleared.
    if (data)
        data->clearBeyond(width, height);
    return data;
}

ImageDataD3D* RendererD3D::createManagedImage(int width, int height)
{
    // Sizes of 0 or below, or above 1024, such as 1025, are refused.
    if (!device || width <= 0 || height <= 0 || width > kMaxImageSize || height > kMaxImageSize)
        return nullptr;
    int textureWidth = width, textureHeight = height;
    // The texture may be bigger than the image. Example: 300 x 100 on a device needing powers of
    // two gives a 512 x 128 texture, and both sizes are passed on.
    adjustTextureSize(textureWidth, textureHeight);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), 1, 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) ||
        !texture)
        return nullptr;
    ImageDataD3D* data = new ImageDataD3D(texture, true, width, height, textureWidth, textureHeight);
    texture->Release();
    return data;
}

ImageData* RendererD3D::createRenderTarget(int width, int height, bool alpha)
{
    if (!device || noRenderTargets || width <= 0 || height <= 0 || width > kMaxImageSize || height > kMaxImageSize)
        return nullptr;
    int textureWidth = width, textureHeight = height;
    adjustTextureSize(textureWidth, textureHeight);
    // The alpha flag chooses between a format with alpha and one whose fourth byte is unused.
    const D3DFORMAT format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    IDirect3DTexture9* texture = nullptr;
    const HRESULT created = device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight),
                                                  1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture,
                                                  nullptr);
    if (created == D3DERR_OUTOFVIDEOMEMORY || FAILED(created) || !texture) {
        if (texture)
            texture->Release();
        return nullptr;
    }
    // A system-memory surface the size and format of the texture, paired with the texture's top
    // level.
    IDirect3DSurface9* copy = nullptr;
    IDirect3DSurface9* level = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight),
                                                   format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
        FAILED(texture->GetSurfaceLevel(0, &level))) {
        if (copy)
            copy->Release();
        texture->Release();
        return nullptr;
    }
    ImageDataBufferD3D* data =
        new ImageDataBufferD3D(texture, level, copy, width, height, textureWidth, textureHeight, format);
    data->hasAlpha = alpha;
    level->Release();
    copy->Release();
    texture->Release();
    // A new render target starts transparent.
    data->clearToTransparent();
    return data;
}

ImageData* RendererD3D::captureBackBuffer()
{
    if (!device || !defaultTarget || !defaultTarget->surface)
        return nullptr;
    IDirect3DSurface9* backBuffer = defaultTarget->surface;
    const int width = defaultTarget->width, height = defaultTarget->height;
    int textureWidth = width, textureHeight = height;
    adjustTextureSize(textureWidth, textureHeight);
    // The capture keeps the back buffer's format, and hasAlpha is set only when that format
    // carries alpha.
    const D3DFORMAT format = presentParameters.BackBufferFormat;
    IDirect3DSurface9* copy = nullptr;
    // The copy surface is the back buffer's size; the texture size is only recorded.
    if (FAILED(device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), format,
                                                   D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
        !copy)
        return nullptr;
    ImageDataBufferD3D* data =
        new ImageDataBufferD3D(nullptr, backBuffer, copy, width, height, textureWidth, textureHeight, format);
    data->hasAlpha = format == D3DFMT_A8R8G8B8;
    // Copies the back buffer's current pixels into the system-memory surface.
    device->GetRenderTargetData(backBuffer, copy);
    copy->Release();
    return data;
}

void RendererD3D::evictManagedResources()
{
    // Asks the device to remove managed resources from video memory.
    if (device)
        device->EvictManagedResources();
}

} // namespace Kb2
