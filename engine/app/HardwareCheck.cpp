/*
 * Decides at start-up whether the machine can run Direct3D 9, and shows the user the first reason
 * it cannot. check runs the steps in order: a screen size from the window layer, loading d3d9.dll,
 * then setUpDevice and renderTest. setUpDevice makes the Direct3D object and checks the HAL caps,
 * the 32-bit desktop mode and 1024-pixel textures, then makes a windowed device on the desktop
 * window. renderTest draws one textured quad into an off-screen texture and reads it back. The
 * Direct3D object, the device and the library are members shared by these steps and freed by
 * releaseAll.
 */
#include "engine/app/HardwareCheck.h"

#include <cstring>

#include "engine/core/BasicProperties.h"
#include "engine/core/SystemServices.h"

namespace Kb2 {

namespace {

// The rendering test's vertex: position with reciprocal w, colour and one
// pair of texture coordinates (28 bytes).
struct TestVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// Seven 4-byte members; this size is also the stride given to SetStreamSource and the unit of the
// vertex buffer's length, matching the FVF set in renderTest.
static_assert(sizeof(TestVertex) == 28, "the test vertex is 28 bytes");

// One side, in pixels, of every test texture and of the projection; the device's maximum texture
// width and height must reach it.
const UINT kTestSize = 1024;

// Releases a Direct3D object when present and clears the pointer.
template <class T>
void releaseObject(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

D3DMATRIX identityMatrix()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Left-handed orthographic projection of the given size and depth range.
D3DMATRIX orthoLH(float width, float height, float zNear, float zFar)
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = 2.0f / width;
    m._22 = 2.0f / height;
    m._33 = 1.0f / (zFar - zNear);
    // Maps zNear to depth 0 and zFar to 1: with -2 and 10, _33 is 1/12 and _43 is 1/6, so z = -2
    // gives -2/12 + 1/6 = 0 and z = 10 gives 10/12 + 1/6 = 1.
    m._43 = zNear / (zNear - zFar);
    m._44 = 1.0f;
    return m;
}

std::string textOf(const char* key)
{
    BasicProperties* properties = BasicProperties::getInstance();
    // Without the properties instance the key itself is returned, so the message box shows the key
    // in place of its text.
    return properties ? properties->getText(key) : std::string(key);
}

} // namespace

HardwareCheck::HardwareCheck() : direct3d(nullptr), library(nullptr), device(nullptr)
{
    std::memset(&caps, 0, sizeof(caps));
}

HardwareCheck::~HardwareCheck()
{
    releaseAll();
}

void HardwareCheck::releaseAll()
{
    // The device and the Direct3D object go before the library is freed, since their code lives in
    // d3d9.dll; the pointers are cleared, so a second call, as the destructor makes after
    // checkHardware's own, does nothing.
    releaseObject(device);
    releaseObject(direct3d);
    if (library) {
        FreeLibrary(library);
        library = nullptr;
    }
}

void HardwareCheck::fail(const char* key)
{
    showMessageBox(textOf(key), textOf("CTEXT_ERROR"));
}

bool HardwareCheck::hasDisplayDriver()
{
    return GetSystemMetrics(SM_CXSCREEN) > 0 && GetSystemMetrics(SM_CYSCREEN) > 0;
}

bool HardwareCheck::has32BitMode()
{
    D3DDISPLAYMODE mode;
    std::memset(&mode, 0, sizeof(mode));
    // With no Direct3D object the answer is false without a call; X8R8G8B8 and A8R8G8B8 are the
    // two accepted formats.
    return direct3d && SUCCEEDED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) &&
           (mode.Format == D3DFMT_X8R8G8B8 || mode.Format == D3DFMT_A8R8G8B8);
}

bool HardwareCheck::check()
{
    if (!hasDisplayDriver()) {
        fail("CTEXT_ERROR_NO_DRIVER");
        return false;
    }
    // Loading at run time lets a missing d3d9.dll become a message to the user.
    library = LoadLibraryA("d3d9.dll");
    if (!library) {
        fail("CTEXT_ERROR_WRONG_DIRECTX");
        return false;
    }
    // setUpDevice runs first because renderTest uses the device it makes; either failing gives the
    // same message.
    if (!setUpDevice() || !renderTest()) {
        fail("CTEXT_ERROR_NO_HARDWARESUPPORT");
        return false;
    }
    return true;
}

bool HardwareCheck::setUpDevice()
{
    // Looked up by name, so a library without this export fails the check instead of the load.
    LPDIRECT3DCREATE9 create = reinterpret_cast<LPDIRECT3DCREATE9>(GetProcAddress(library, "Direct3DCreate9"));
    if (!create)
        return false;
    direct3d = create(D3D_SDK_VERSION);
    if (!direct3d)
        return false;
    if (FAILED(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
        return false;
    if (!has32BitMode())
        return false;
    if (caps.MaxTextureWidth < kTestSize || caps.MaxTextureHeight < kTestSize)
        return false;

    D3DDISPLAYMODE mode;
    std::memset(&mode, 0, sizeof(mode));
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        return false;
    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    // Windowed, so the back buffer takes the desktop's current format, already checked to be
    // 32-bit.
    parameters.BackBufferFormat = mode.Format;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = GetDesktopWindow();
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = FALSE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device)) ||
        !device)
        return false;
    // The adapter must also render into A8R8G8B8 textures in the current display format, as
    // renderTest's target does.
    if (FAILED(direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_RENDERTARGET,
                                           D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)))
        return false;

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Blends by source alpha; stage 0 takes the diffuse vertex colour as its second argument and
    // modulates alpha with it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    if (device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0) != D3D_OK)
        return false;
    // No vertex shader, so the fixed-function pipeline draws with the FVF set in renderTest.
    device->SetVertexShader(nullptr);
    return true;
}

bool HardwareCheck::renderTest()
{
    D3DMATRIX identity = identityMatrix();
    D3DMATRIX projection = orthoLH(static_cast<float>(kTestSize), static_cast<float>(kTestSize), -2.0f, 10.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // The render target, an uploaded system-memory texture that later takes
    // the read-back, and the managed texture drawn with.
    IDirect3DTexture9* targetTexture = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DTexture9* uploadTexture = nullptr;
    IDirect3DSurface9* readBack = nullptr;
    IDirect3DTexture9* testTexture = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    D3DLOCKED_RECT locked;
    // The chain stops at the first failed call, leaving the later pointers null, which the
    // releases at the end skip. Locking and unlocking without writing tests only that the textures
    // can be mapped; AddDirtyRect(nullptr) marks the whole texture, so UpdateTexture copies all of
    // it into the render target.
    bool ok =
        SUCCEEDED(device->CreateTexture(kTestSize, kTestSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, &targetTexture, nullptr)) &&
        SUCCEEDED(targetTexture->GetSurfaceLevel(0, &target)) &&
        SUCCEEDED(device->CreateTexture(kTestSize, kTestSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                        &uploadTexture, nullptr)) &&
        SUCCEEDED(uploadTexture->LockRect(0, &locked, nullptr, 0)) && SUCCEEDED(uploadTexture->UnlockRect(0)) &&
        SUCCEEDED(uploadTexture->AddDirtyRect(nullptr)) &&
        SUCCEEDED(device->UpdateTexture(uploadTexture, targetTexture)) &&
        SUCCEEDED(device->CreateTexture(kTestSize, kTestSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &testTexture,
                                        nullptr)) &&
        SUCCEEDED(testTexture->LockRect(0, &locked, nullptr, 0)) && SUCCEEDED(testTexture->UnlockRect(0)) &&
        SUCCEEDED(testTexture->AddDirtyRect(nullptr)) &&
        SUCCEEDED(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)) &&
        SUCCEEDED(device->SetRenderTarget(0, target)) &&
        SUCCEEDED(device->CreateVertexBuffer(4 * sizeof(TestVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                             D3DPOOL_DEFAULT, &vertices, nullptr));
    if (ok) {
        void* data = nullptr;
        // Offset and size 0 lock the whole buffer, 4 × 28 = 112 bytes.
        ok = SUCCEEDED(vertices->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data;
        if (ok) {
            const float low = -0.5f;
            // Direct3D 9 puts pixel centres at integer coordinates, so the pre-transformed corners
            // are shifted by half a pixel: with 1024 the quad spans -0.5 to 1023.5 and each texel
            // lands on one pixel.
            const float high = kTestSize - 0.5f;
            // Each corner is white with alpha 0xAA, so the quad is blended over what the target
            // holds; texture coordinates run from 0 to 1 across it.
            const TestVertex quad[4] = {{low, low, 0.0f, 1.0f, 0xAAFFFFFF, 0.0f, 0.0f},
                                        {high, low, 0.0f, 1.0f, 0xAAFFFFFF, 1.0f, 0.0f},
                                        {low, high, 0.0f, 1.0f, 0xAAFFFFFF, 0.0f, 1.0f},
                                        {high, high, 0.0f, 1.0f, 0xAAFFFFFF, 1.0f, 1.0f}};
            std::memcpy(data, quad, sizeof(quad));
            ok = SUCCEEDED(vertices->Unlock());
        }
    }
    if (ok && SUCCEEDED(device->BeginScene())) {
        ok = SUCCEEDED(device->SetTexture(0, testTexture)) &&
             SUCCEEDED(device->SetStreamSource(0, vertices, 0, sizeof(TestVertex))) &&
             SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        // EndScene is evaluated first, so it runs whenever BeginScene succeeded, even after a
        // failed draw.
        ok = SUCCEEDED(device->EndScene()) && ok;
    } else {
        ok = false;
    }
    // The rendered target is copied into the upload texture's system-memory surface, of the same
    // size and format; this read-back is the last step that must succeed.
    ok = ok && SUCCEEDED(uploadTexture->GetSurfaceLevel(0, &readBack)) &&
         SUCCEEDED(device->GetRenderTargetData(target, readBack));

    // Nothing made by the test stays bound or alive.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    releaseObject(vertices);
    releaseObject(testTexture);
    releaseObject(readBack);
    releaseObject(uploadTexture);
    releaseObject(target);
    releaseObject(targetTexture);
    return ok;
}

bool checkHardware()
{
    HardwareCheck hardwareCheck;
    bool result = hardwareCheck.check();
    hardwareCheck.releaseAll();
    return result;
}

} // namespace Kb2
