// The software Direct3D's entry, adapter and device life: loading by name,
// caps, failure hooks, the lost-device protocol, scenes, Present and its
// sinks, and use from a second thread.
#include "tests/platform/d3d9/D3D9Fixture.h"

#include <functional>
#include <thread>

#include "platform/kernel32/kernel32.h"

namespace {

// TEST_F takes its test group's name from the fixture type, so this alias lets the device tests
// run on D3D9Fixture under the name D3D9Device.
typedef D3D9Fixture D3D9Device;

TEST(D3D9Entry, LoadsByNameAndChecksTheSdkVersion)
{
    // Loading by the DLL's name and looking the entry up through GetProcAddress takes the same
    // path as a program that links to Direct3D at run time, not at build time.
    HMODULE module = LoadLibraryA("d3d9.dll");
    ASSERT_NE(module, nullptr);
    LPDIRECT3DCREATE9 create = reinterpret_cast<LPDIRECT3DCREATE9>(GetProcAddress(module, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    // An SDK version other than D3D_SDK_VERSION gets no object back; only the matching version
    // creates one.
    EXPECT_EQ(create(31), nullptr);
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);

    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_GE(caps.MaxTextureHeight, 2048u);
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY), 0u);
    EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND, 0u);
    // Only the default adapter exists: asking for the caps of adapter 1 is refused, not answered
    // with copied caps.
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);

    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(mode.Width, 0u);
    D3DADAPTER_IDENTIFIER9 identifier;
    EXPECT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_TRUE(FreeLibrary(module));
}

// Each failure hook makes its call fail, as the renderer's and the hardware
// check's error paths need.
TEST(D3D9Entry, FailureHooks)
{
    // This object is made before any hook is set, so the create-failure case below only affects
    // the second object made inside the loop.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = D3D9Fixture::presentParameters(8, 8);
    struct Case
    {
        DWORD failure;
        const char* name;
    };
    // Each case sets exactly one failure bit. The loop then makes every guarded call and expects
    // only the one that matches that bit to fail.
    const Case cases[] = {{D3D9_FAIL_CREATE, "create"},         {D3D9_FAIL_ADAPTER_MODE, "adapter mode"},
                          {D3D9_FAIL_IDENTIFIER, "identifier"}, {D3D9_FAIL_CAPS, "caps"},
                          {D3D9_FAIL_SMALL_TEXTURES, "small"},  {D3D9_FAIL_CREATE_DEVICE, "device"},
                          {D3D9_FAIL_DEVICE_FORMAT, "format"},  {D3D9_FAIL_CREATE_RESOURCE, "resource"}};
    for (const Case& c : cases) {
        // The failure setting stays in force until it is set again, so each case replaces the one
        // before it. The call after the loop clears it so later tests run without failures.
        d3d9TestSetFailures(c.failure);
        IDirect3D9* other = Direct3DCreate9(D3D_SDK_VERSION);
        // Only D3D9_FAIL_CREATE makes Direct3DCreate9 return null; under every other hook the
        // object is still made and released at once.
        EXPECT_EQ(other == nullptr, c.failure == D3D9_FAIL_CREATE) << c.name;
        if (other)
            other->Release();
        D3DDISPLAYMODE mode;
        EXPECT_EQ(FAILED(d3d->GetAdapterDisplayMode(0, &mode)), c.failure == D3D9_FAIL_ADAPTER_MODE) << c.name;
        D3DADAPTER_IDENTIFIER9 identifier;
        EXPECT_EQ(FAILED(d3d->GetAdapterIdentifier(0, 0, &identifier)), c.failure == D3D9_FAIL_IDENTIFIER) << c.name;
        D3DCAPS9 caps;
        HRESULT capsResult = d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
        EXPECT_EQ(FAILED(capsResult), c.failure == D3D9_FAIL_CAPS) << c.name;
        if (SUCCEEDED(capsResult)) {
            // The small-texture hook does not fail the caps call. It shrinks MaxTextureWidth below
            // 1024, so the check only runs when the caps call succeeded.
            EXPECT_EQ(caps.MaxTextureWidth < 1024, c.failure == D3D9_FAIL_SMALL_TEXTURES) << c.name;
        }
        EXPECT_EQ(FAILED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                                D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)),
                  c.failure == D3D9_FAIL_DEVICE_FORMAT)
            << c.name;
        IDirect3DDevice9* device = nullptr;
        // The device is made through the object created before the loop, so only the
        // device-creation hook can stop it.
        HRESULT created = d3d->CreateDevice(0, D3DDEVTYPE_HAL, D3D9Fixture::window(),
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
        EXPECT_EQ(FAILED(created), c.failure == D3D9_FAIL_CREATE_DEVICE) << c.name;
        if (device) {
            IDirect3DTexture9* texture = nullptr;
            HRESULT made = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
            // A failed resource reports D3DERR_OUTOFVIDEOMEMORY exactly, not just any failure
            // code.
            EXPECT_EQ(made == D3DERR_OUTOFVIDEOMEMORY, c.failure == D3D9_FAIL_CREATE_RESOURCE) << c.name;
            if (texture)
                texture->Release();
            device->Release();
        }
    }
    d3d9TestSetFailures(0);
    d3d->Release();
}

TEST(D3D9Entry, DevicesNeedSupportedPresentParameters)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    struct Case
    {
        const char* name;
        void (*change)(D3DPRESENT_PARAMETERS&);
        DWORD behaviour;
        HRESULT expected;
    };
    // Each change lambda edits a fresh copy of the 8-by-8 parameters, and the flags are passed as
    // given. One of the two vertex-processing flags is required: MULTITHREADED alone is refused.
    const Case cases[] = {
        {"as the renderer asks", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, D3D_OK},
        {"software processing", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"no processing kind", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_MULTITHREADED, D3DERR_INVALIDCALL},
        {"depth buffer", [](D3DPRESENT_PARAMETERS& p) { p.EnableAutoDepthStencil = TRUE; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"multisampling", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"16-bit back buffer", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"full screen without a size", [](D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE; p.BackBufferWidth = 0; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS pp = D3D9Fixture::presentParameters(8, 8);
        // The edit from the case is applied to a fresh copy each time, so no case sees another
        // case's change.
        c.change(pp);
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, D3D9Fixture::window(), c.behaviour, &pp, &device), c.expected)
            << c.name;
        if (device)
            device->Release();
    }
    // A windowed back buffer of size 0 and unknown format takes the desktop's.
    D3DPRESENT_PARAMETERS pp = D3D9Fixture::presentParameters(0, 0);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferCount = 0;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, D3D9Fixture::window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    D3DDISPLAYMODE mode;
    d3d->GetAdapterDisplayMode(0, &mode);
    // The width comes from the adapter's display mode read here, the format is X8R8G8B8 and the
    // count becomes 1.
    EXPECT_EQ(pp.BackBufferWidth, mode.Width);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    device->Release();
    d3d->Release();
}

TEST_F(D3D9Device, ScenesPairUp)
{
    // Scenes do not nest, an EndScene needs an open scene, and Present is refused while a scene is
    // open. It succeeds only after the scene is closed.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3D9Device, TheAlphaOperationCountsOnlyWithSeparateAlphaBlending)
{
    // A new device blends colour and alpha alike, adding.
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(FALSE));
    ASSERT_EQ(device->GetRenderState(D3DRS_BLENDOPALPHA, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLENDOP_ADD));
    // Dropping any vertex shader leaves the fixed-function path, which is the one the blend states
    // below drive.
    EXPECT_EQ(device->SetVertexShader(nullptr), D3D_OK);

    // Adding blend, the alpha operation set to the larger of the two: it
    // decides the target's alpha only while separate alpha blending is on;
    // the colour adds either way.
    IDirect3DSurface9* surface = nullptr;
    // The render target comes back as a texture plus its level surface through the out parameter.
    // The test releases both at the end.
    IDirect3DTexture9* target = makeRenderTarget(16, 16, &surface);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    setStageMode(2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // With SRCBLEND and DESTBLEND both ONE, the colour is source plus destination. BLENDOPALPHA is
    // set to MAX, but it only matters when separate alpha blending is enabled.
    device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX);
    const struct {
        BOOL separate;
        uint32_t pixel;
    } cases[] = {{FALSE, 0xA0112233u}, {TRUE, 0x60112233u}};
    for (const auto& c : cases) {
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate);
        clear(0x40102030);
        drawImageQuad(0, 0, 16, 16, 0x60010203);
        // Index 8*16+8 is pixel (8,8), the centre of the 16-by-16 target, well inside the quad.
        EXPECT_EQ(readBack(surface, 16, 16, D3DFMT_A8R8G8B8)[8 * 16 + 8], c.pixel) << c.separate;
    }
    surface->Release();
    target->Release();
}

// The renderer's lost-device protocol: lost while the hook says so, then
// "not reset" until a Reset succeeds, which needs every default-pool
// resource of the application released.
TEST_F(D3D9Device, LostDeviceProtocol)
{
    // Two texels are written, and the second one (0xFF445566) is read back after the reset to show
    // the managed pool survived it.
    IDirect3DTexture9* image = makeTexture(2, 1, {0xFF112233, 0xFF445566});
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = makeRenderTarget(4, 4, &surface);
    ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);

    d3d9TestSetDeviceLost(true);
    // While the hook reports the device lost, TestCooperativeLevel, Present and Reset all return
    // D3DERR_DEVICELOST. Reset cannot be used to leave that state.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = presentParameters(16, 16);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    // Drawing succeeds and does nothing.
    clear(0xFFFFFFFF);
    drawImageQuad(0, 0, 4, 4, 0xFFFFFFFF);
    // Managed textures stay usable.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(image->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(image->UnlockRect(0), D3D_OK);

    d3d9TestSetDeviceLost(false);
    // Once the hook is cleared the device moves to "not reset". It stays there through the failed
    // reset below, until a reset succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The application still holds default-pool resources: the reset fails.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    surface->Release();
    target->Release();
    // Only after the render target and the fixture's pipeline resources are released can the reset
    // go through.
    releasePipeline();
    // A bound buffer released by the application does not hold the reset up.
    IDirect3DVertexBuffer9* bound = nullptr;
    // The buffer stays bound to stream 0 after the application releases it. The reset still
    // succeeds, so the device's own binding does not count as a held resource.
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &bound, nullptr), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, bound, 0, 24), D3D_OK);
    bound->Release();
    // The reset changes only the width to 12. The 12-by-16 copy of the back buffer below
    // succeeding is how the new size is checked.
    pp.BackBufferWidth = 12;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // States are back to their defaults, the back buffer has the new size.
    DWORD value = 0;
    // D3DRS_LIGHTING reads TRUE again, which is the device default. The reset restored the render
    // states.
    ASSERT_EQ(device->GetRenderState(D3DRS_LIGHTING, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(12, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(backBuffer, copy), D3D_OK);
    copy->Release();
    backBuffer->Release();

    // The managed image kept its pixels.
    ASSERT_EQ(image->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[1], 0xFF445566u);
    ASSERT_EQ(image->UnlockRect(0), D3D_OK);
    image->Release();
}

TEST_F(D3D9Device, TheBackBufferHeldByTheApplicationBlocksAReset)
{
    IDirect3DSurface9* backBuffer = nullptr;
    // GetRenderTarget adds a reference to the back buffer. While the application holds it, Reset
    // is refused; once it is released, the same Reset succeeds.
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    releasePipeline();
    D3DPRESENT_PARAMETERS pp = presentParameters(16, 16);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    backBuffer->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
}

// Holds what the sink saw on its last call, plus how many calls there were.
struct SinkRecord
{
    int calls = 0;
    int width = 0;
    int height = 0;
    UINT interval = 0;
    uint32_t firstPixel = 0;
};

// Matches the present-sink callback. It keeps only the size, the interval and the first pixel, and
// ignores the changed rectangles. The pitch check requires tightly packed 32-bit rows.
void recordFrame(void* context, const DWORD* pixels, int width, int height, int pitch, UINT interval, const RECT*, int)
{
    SinkRecord* record = static_cast<SinkRecord*>(context);
    ++record->calls;
    record->width = width;
    record->height = height;
    record->interval = interval;
    record->firstPixel = pixels[0];
    EXPECT_EQ(pitch, width * 4);
}

TEST_F(D3D9Device, PresentHandsTheFrameToTheWindowsSinkKeepsItAndDiscardsTheBackBuffer)
{
    SinkRecord record;
    // Sinks are registered per window. Only frames presented to this window reach record.
    d3d9SetPresentSink(window(), recordFrame, &record);
    clear(0xFF336699);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.width, 16);
    EXPECT_EQ(record.height, 16);
    EXPECT_EQ(record.interval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(record.firstPixel & 0xFFFFFF, 0x336699u);
    // Index 100 is pixel (4,6) of the 16-by-16 buffer. Straight after Present the back buffer
    // still reads the cleared colour; the discard only shows in the next scene.
    EXPECT_EQ(readBack()[100] & 0xFFFFFF, 0x336699u);

    std::vector<DWORD> frame(256);
    int width = 0, height = 0;
    // The buffer holds exactly 256 = 16*16 pixels. The call below offers room for only 10, so it
    // returns false.
    ASSERT_TRUE(d3d9CopyLastPresentedFrame(frame.data(), frame.size(), &width, &height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(frame[255] & 0xFFFFFF, 0x336699u);
    EXPECT_FALSE(d3d9CopyLastPresentedFrame(frame.data(), 10, &width, &height));
    // Presented with the discard swap effect, the back buffer keeps nothing
    // of the frame: a next scene that draws nothing shows black.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(record.firstPixel & 0xFFFFFF, 0u);
    EXPECT_EQ(readBack()[100] & 0xFFFFFF, 0u);

    // Another window's frame does not reach this sink; without a sink the
    // frame is only kept.
    clear(0xFF000000);
    // The destination handle is not the fixture's window, so the sink is not called. The call
    // count stays at 2.
    ASSERT_EQ(device->Present(nullptr, nullptr, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x77)), nullptr),
              D3D_OK);
    EXPECT_EQ(record.calls, 2);
    // With the sink removed, Present still keeps the frame, so the copy returns this frame's
    // green.
    d3d9SetPresentSink(window(), nullptr, nullptr);
    clear(0xFF00FF00);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(record.calls, 2);
    ASSERT_TRUE(d3d9CopyLastPresentedFrame(frame.data(), frame.size(), &width, &height));
    EXPECT_EQ(frame[0] & 0xFFFFFF, 0x00FF00u);
}

// What a sink was told of its frames: the last two, and where the last one
// changed (when it was told).
struct ChangeRecord
{
    int calls = 0;
    bool known = false;
    std::vector<RECT> changed;
    std::vector<DWORD> frame, before;
    int width = 0, height = 0;
};

void recordChanges(void* context, const DWORD* pixels, int width, int height, int pitch, UINT, const RECT* changed,
                   int changedCount)
{
    ChangeRecord* record = static_cast<ChangeRecord*>(context);
    ++record->calls;
    EXPECT_EQ(pitch, width * 4);
    // The previous frame is kept only when the size is unchanged. Otherwise before is empty, and
    // checkChangesCover reports the size mismatch.
    record->before = record->width == width && record->height == height ? record->frame : std::vector<DWORD>();
    record->frame.assign(pixels, pixels + static_cast<size_t>(width) * height);
    record->width = width;
    record->height = height;
    record->known = changed != nullptr;
    // A null rectangle pointer means the sink was not told where the frame changed: known is false
    // and the list is empty.
    record->changed.assign(changed, changed + (changed ? changedCount : 0));
}

// Every pixel that differs from the frame before lies in a changed
// rectangle; returns the pixels the rectangles cover.
long checkChangesCover(const ChangeRecord& record)
{
    long covered = 0;
    for (const RECT& r : record.changed)
        covered += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    if (record.before.size() != record.frame.size()) {
        ADD_FAILURE() << "changes told of a frame of another size";
        return covered;
    }
    for (int y = 0; y < record.height; ++y) {
        for (int x = 0; x < record.width; ++x) {
            const size_t at = static_cast<size_t>(y) * record.width + x;
            // Only the low 24 bits are compared, so a pixel whose alpha alone changed does not
            // need to be covered.
            if ((record.frame[at] & 0xFFFFFF) == (record.before[at] & 0xFFFFFF))
                continue;
            bool inside = false;
            for (const RECT& r : record.changed)
                inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            if (!inside) {
                ADD_FAILURE() << "pixel " << x << "," << y << " changed outside the rectangles told";
                return covered;
            }
        }
    }
    return covered;
}

// The sink is told where a frame changed only when that is sure: after the
// frame it was handed last, from the same device at the same size; never
// after a frame it missed, another device's frame, a reset or a lost device.
TEST_F(D3D9Device, TheSinkIsToldWhereTheFrameChangedOnlyWhenItHoldsTheFrameBefore)
{
    // The device is reset to 200 by 100 with the immediate interval before the sink is set, so the
    // first frame in the table is the first one the sink sees at this size.
    const int width = 200, height = 100;
    releasePipeline();
    D3DPRESENT_PARAMETERS pp = presentParameters(width, height);
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ChangeRecord record;
    d3d9SetPresentSink(window(), recordChanges, &record);
    // Each frame clears to a background, paints the listed patches in one fixed colour, and
    // presents either to the device's window or to the window given.
    auto frame = [&](D3DCOLOR background, const std::vector<RECT>& patches, HWND to = nullptr) {
        clear(background);
        for (const RECT& patch : patches)
            EXPECT_EQ(device->Clear(1, &patch, D3DCLEAR_TARGET, 0xFFF0E040u, 1.0f, 0), D3D_OK);
        return device->Present(nullptr, nullptr, to, nullptr);
    };
    // Each patch is 10 by 10, so 100 pixels. Moving left to moved changes columns 10 to 21 over 10
    // rows, which is 120 pixels. So adding corner as well gives the bound 2*120.
    const RECT left{10, 10, 20, 20}, moved{12, 10, 22, 20}, corner{180, 80, 190, 90};
    struct Step
    {
        const char* what;
        std::function<HRESULT()> run;
        bool known;
        long mostCovered; // when known
        // Handed defaults to 1. The other-device step hands the sink two frames, the second
        // device's and this one's.
        int handed = 1;   // frames the sink is handed
    };
    IDirect3DDevice9* other = nullptr;
    // The bounds trace the patches. The step from {moved, corner} to {moved} clears only corner:
    // 100. The step from {left} to {corner}: 100 + 100 = 200. The steps from left to moved and
    // back: 120 each. Steps whose known is false expect no rectangles.
    const std::vector<Step> steps = {
        {"the first frame", [&] { return frame(0xFF203040, {left}); }, false, 0},
        {"a small change in two places", [&] { return frame(0xFF203040, {moved, corner}); }, true, 2 * 120},
        {"no change", [&] { return frame(0xFF203040, {moved, corner}); }, true, 0},
        {"a change", [&] { return frame(0xFF203040, {moved}); }, true, 100},
        {"after a frame shown elsewhere",
         [&] {
             // This frame goes to another window, so the sink misses it. The next frame must then
             // come without rectangles.
             EXPECT_EQ(frame(0xFF203040, {left}, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x77))), D3D_OK);
             return frame(0xFF203040, {left, corner});
         },
         false, 0},
        {"after another device's frame",
         [&] {
             D3DPRESENT_PARAMETERS same = pp;
             EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window(),
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &same, &other),
                       D3D_OK);
             EXPECT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0), D3D_OK);
             EXPECT_EQ(other->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
             other->Release();
             return frame(0xFF203040, {left});
         },
         false, 0, 2},
        {"a change again", [&] { return frame(0xFF203040, {corner}); }, true, 200},
        {"a change of the whole", [&] { return frame(0xFF405060, {corner}); }, false, 0},
        {"after a lost device",
         [&] {
             d3d9TestSetDeviceLost(true);
             // The present while lost returns D3DERR_DEVICELOST and reaches no sink, since the
             // step expects one call in all. A Reset is needed before presenting again.
             EXPECT_EQ(frame(0xFF405060, {left}), D3DERR_DEVICELOST);
             d3d9TestSetDeviceLost(false);
             EXPECT_EQ(device->Reset(&pp), D3D_OK);
             return frame(0xFF405060, {left});
         },
         false, 0},
        {"a change after the lost device", [&] { return frame(0xFF405060, {moved}); }, true, 120},
        {"after a reset to another size",
         [&] {
             D3DPRESENT_PARAMETERS smaller = pp;
             // The reset narrows the buffer to 192 pixels. The next frame has another size, so no
             // rectangles are expected; the frame after it is compared at the new size.
             smaller.BackBufferWidth = width - 8;
             EXPECT_EQ(device->Reset(&smaller), D3D_OK);
             return frame(0xFF405060, {moved});
         },
         false, 0},
        {"a change at the new size", [&] { return frame(0xFF405060, {left}); }, true, 120},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step must hand the sink exactly handed frames. When rectangles come, they must
        // cover every changed pixel and total no more than the step's bound.
        const int calls = record.calls;
        ASSERT_EQ(step.run(), D3D_OK);
        EXPECT_EQ(record.calls, calls + step.handed);
        EXPECT_EQ(record.known, step.known);
        if (record.known) {
            const long covered = checkChangesCover(record);
            EXPECT_LE(covered, step.mostCovered);
        }
    }
    // The sink is removed before record goes out of scope, so no later Present calls into freed
    // memory.
    d3d9SetPresentSink(window(), nullptr, nullptr);
}

// The resource loader makes and fills textures while the main thread draws.
TEST_F(D3D9Device, TexturesAreMadeOnAnotherThreadWhileDrawing)
{
    const int kTextures = 60;
    std::vector<IDirect3DTexture9*> made(kTextures, nullptr);
    // The loader creates, locks and fills managed textures through the same device that the main
    // thread is using to clear, draw and present.
    std::thread loader([&] {
        for (int i = 0; i < kTextures; ++i) {
            IDirect3DTexture9* texture = nullptr;
            if (device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
                continue;
            D3DLOCKED_RECT lr;
            if (texture->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
                for (int p = 0; p < 32 * 32; ++p)
                    static_cast<uint32_t*>(lr.pBits)[p] = 0xFF000000u | static_cast<uint32_t>(i);
                texture->UnlockRect(0);
            }
            // A texture whose creation failed leaves its slot null, and the ASSERT below then
            // reports it.
            made[i] = texture;
        }
    });
    setBlendMode(0);
    setStageMode(2);
    for (int frame = 0; frame < 60; ++frame) {
        clear(0xFF000000);
        // The quad moves one pixel per frame over eight positions, so successive frames differ
        // while the loader runs.
        drawImageQuad(frame % 8, 2, 8, 8, 0x80FFFFFF);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The thread is joined before made is read, so every slot the loader writes is visible here.
    loader.join();
    for (int i = 0; i < kTextures; ++i) {
        ASSERT_NE(made[i], nullptr);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(made[i]->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Only the last texel is checked. Since the loader filled rows in order, the whole
        // 32-by-32 fill reached the texture.
        EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[32 * 32 - 1], 0xFF000000u | static_cast<uint32_t>(i));
        made[i]->UnlockRect(0);
        made[i]->Release();
    }
}

} // namespace
