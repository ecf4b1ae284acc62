// Textures, surfaces and buffers of the software device: locking, copies
// between render targets and system memory, fills.
#include "tests/platform/d3d9/D3D9Fixture.h"

namespace {

typedef D3D9Fixture D3D9Resources;

TEST_F(D3D9Resources, LockedPixelsRoundTrip)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(3, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(lr.Pitch, 12);
    // A second lock of the same level, and unlocking twice, are refused.
    D3DLOCKED_RECT again;
    EXPECT_EQ(texture->LockRect(0, &again, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    for (int i = 0; i < 6; ++i)
        static_cast<uint32_t*>(lr.pBits)[i] = 0x11223300u + i;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);

    // Through the level surface, read only, and a part of it.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(level->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[i], 0x11223300u + i);
    ASSERT_EQ(level->UnlockRect(), D3D_OK);
    RECT part{1, 1, 3, 2};
    ASSERT_EQ(texture->LockRect(0, &lr, &part, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0x11223304u);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    RECT outside{2, 0, 4, 1};
    EXPECT_EQ(texture->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);

    // The level shares the texture's count: it keeps the texture alive.
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(level->Release(), 0u);
}

TEST_F(D3D9Resources, CreationFollowsPoolAndUsageRules)
{
    struct Case
    {
        const char* name;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    const Case cases[] = {
        {"managed image", 1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"render target without alpha", 300, 100, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
        {"largest size", 4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"too wide", 4097, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"empty", 0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"render target in system memory", 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
         D3DERR_INVALIDCALL},
        {"managed dynamic", 8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"unknown format", 8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"mipmaps", 8, 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
                  c.expected)
            << c.name;
        EXPECT_EQ(texture != nullptr, c.expected == D3D_OK) << c.name;
        if (texture)
            texture->Release();
    }
    // Render targets cannot be locked; off-screen surfaces can, but not
    // in the managed pool.
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = makeRenderTarget(4, 4, &surface);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    surface->Release();
    target->Release();
    EXPECT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &surface, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);
}

// Render-to-texture as the engine's render-target images use it: draw into
// the target, copy it to system memory, copy system memory back after the
// target was recreated, then draw the texture.
TEST_F(D3D9Resources, RenderTargetsCopyToAndFromSystemMemory)
{
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = makeRenderTarget(8, 8, &surface);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);

    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    setTargetSize(8, 8);
    setStageMode(2);
    setBlendMode(4);
    clear(0x00000000);
    drawImageQuad(2, 2, 3, 3, 0x80FF0000);
    IDirect3DSurface9* memory = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(surface, memory), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(memory->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[3 * 8 + 3], 0x80FF0000u);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0x00000000u);
    ASSERT_EQ(memory->UnlockRect(), D3D_OK);

    // Copies need a render target as the source, system memory as the
    // destination, and matching sizes and formats.
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(surface, small), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(memory, small), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(backBuffer, memory), D3DERR_INVALIDCALL); // X8R8G8B8 vs A8R8G8B8
    EXPECT_EQ(device->UpdateSurface(surface, nullptr, memory, nullptr), D3DERR_INVALIDCALL);
    small->Release();

    // A new target gets the saved pixels back.
    ASSERT_EQ(device->SetRenderTarget(0, backBuffer), D3D_OK);
    surface->Release();
    target->Release();
    target = makeRenderTarget(8, 8, &surface);
    ASSERT_EQ(device->UpdateSurface(memory, nullptr, surface, nullptr), D3D_OK);
    RECT corner{0, 0, 2, 2};
    POINT place{6, 6};
    ASSERT_EQ(memory->LockRect(&lr, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFF00FF00u;
    ASSERT_EQ(memory->UnlockRect(), D3D_OK);
    ASSERT_EQ(device->UpdateSurface(memory, &corner, surface, &place), D3D_OK);
    POINT beyond{7, 7};
    EXPECT_EQ(device->UpdateSurface(memory, &corner, surface, &beyond), D3DERR_INVALIDCALL);

    // Drawn as a texture onto the back buffer, one texel per pixel.
    setTargetSize(16, 16);
    setStageMode(1);
    device->SetTexture(0, target);
    clear(0xFF000000);
    drawImageQuad(0, 0, 8, 8, 0xFFFFFFFF);
    device->SetTexture(0, nullptr);
    std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(pixels[3 * 16 + 3] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[6 * 16 + 6] & 0xFFFFFF, 0x00FF00u);

    memory->Release();
    surface->Release();
    target->Release();
    backBuffer->Release();
}

TEST_F(D3D9Resources, ClearAndColorFillCoverTheirRectangles)
{
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    clear(0x00123456); // no alpha on the back buffer: stored opaque
    RECT band{0, 0, 16, 2};
    ASSERT_EQ(device->ColorFill(backBuffer, &band, 0xFF000000), D3D_OK);
    RECT partly{14, 14, 20, 20};
    EXPECT_EQ(device->ColorFill(backBuffer, &partly, 0xFF000000), D3DERR_INVALIDCALL);
    RECT rects[2] = {{4, 4, 6, 6}, {15, 15, 40, 40}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // There is no depth buffer to clear.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);

    std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(pixels[1 * 16 + 9], 0xFF000000u);
    EXPECT_EQ(pixels[2 * 16 + 9], 0xFF123456u);
    EXPECT_EQ(pixels[5 * 16 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[15 * 16 + 15], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[14 * 16 + 14], 0xFF123456u);

    // Filling needs a default-pool surface.
    IDirect3DSurface9* memory = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr),
              D3D_OK);
    EXPECT_EQ(device->ColorFill(memory, nullptr, 0), D3DERR_INVALIDCALL);
    memory->Release();
    backBuffer->Release();
}

// A surface without alpha starts opaque black, whatever first uses it: a
// lock, a read-back, a clear of part of it, a draw onto it; a clear of all
// of it leaves only its colour.
TEST_F(D3D9Resources, SurfacesWithoutAlphaStartOpaqueBlackHoweverFirstUsed)
{
    auto allEqual = [](const std::vector<uint32_t>& pixels, uint32_t value) {
        for (uint32_t p : pixels) {
            if (p != value)
                return false;
        }
        return !pixels.empty();
    };
    // Locked first.
    IDirect3DSurface9* memory = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(memory->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> locked(static_cast<uint32_t*>(lr.pBits), static_cast<uint32_t*>(lr.pBits) + 16);
    ASSERT_EQ(memory->UnlockRect(), D3D_OK);
    EXPECT_TRUE(allEqual(locked, 0xFF000000u));
    memory->Release();

    // A render target read back, cleared in part, drawn on, cleared whole.
    struct Case
    {
        const char* name;
        int clearRect;   // 0: none, 1: part, 2: all
        bool draw;
    };
    const Case cases[] = {{"read back", 0, false}, {"part cleared", 1, false}, {"drawn on", 0, true}, {"all cleared", 2, false}};
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                        nullptr),
                  D3D_OK)
            << c.name;
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
        if (c.clearRect == 1) {
            RECT part{0, 0, 4, 4};
            ASSERT_EQ(device->Clear(1, &part, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0), D3D_OK);
        } else if (c.clearRect == 2) {
            clear(0x00123456);
        }
        if (c.draw) {
            setTargetSize(16, 16);
            setStageMode(2);
            setBlendMode(0);
            drawImageQuad(0, 0, 2, 2, 0x80FFFFFF);
        }
        std::vector<uint32_t> pixels = readBack(target);
        ASSERT_EQ(pixels.size(), 256u) << c.name;
        EXPECT_EQ(pixels[15 * 16 + 15], c.clearRect == 2 ? 0xFF123456u : 0xFF000000u) << c.name;
        if (c.clearRect == 1) {
            EXPECT_EQ(pixels[0], 0xFF123456u) << c.name;
        }
        if (c.clearRect == 2) {
            EXPECT_TRUE(allEqual(pixels, 0xFF123456u)) << c.name;
        }
        if (c.draw) {
            EXPECT_EQ(pixels[0] >> 24, 0xFFu) << c.name; // blended over opaque black
            EXPECT_NEAR(static_cast<int>(pixels[0] & 0xFF), 0x80, 2) << c.name;
        }
        if (c.clearRect == 0 && !c.draw) {
            EXPECT_TRUE(allEqual(pixels, 0xFF000000u)) << c.name;
        }
        ASSERT_EQ(device->SetRenderTarget(0, backBuffer), D3D_OK);
        target->Release();
        texture->Release();
    }
    backBuffer->Release();
}

TEST_F(D3D9Resources, BuffersLockInsideTheirSize)
{
    void* p = nullptr;
    EXPECT_EQ(vertexBuffer->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    void* q = nullptr;
    EXPECT_EQ(vertexBuffer->Lock(24, 24, &q, D3DLOCK_NOOVERWRITE), D3D_OK); // nested locks are counted
    EXPECT_EQ(static_cast<char*>(q) - static_cast<char*>(p), 24);
    EXPECT_EQ(vertexBuffer->Unlock(), D3D_OK);
    EXPECT_EQ(vertexBuffer->Unlock(), D3D_OK);
    EXPECT_EQ(vertexBuffer->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertexBuffer->Lock(kCapacity * 24 - 8, 16, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(indexBuffer->Lock(kCapacity * 6, 2, &p, 0), D3DERR_INVALIDCALL);

    // The same memory comes back on a discarding lock.
    ASSERT_EQ(indexBuffer->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    static_cast<WORD*>(p)[0] = 77;
    ASSERT_EQ(indexBuffer->Unlock(), D3D_OK);
    ASSERT_EQ(indexBuffer->Lock(0, 0, &q, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(static_cast<WORD*>(q)[0], 77);
    ASSERT_EQ(indexBuffer->Unlock(), D3D_OK);
}

} // namespace
