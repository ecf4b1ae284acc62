// A software Direct3D device set up as the engine's renderer sets it up:
// the engine's vertex declaration over a dynamic vertex and index buffer, an
// orthographic projection in pixels, no lighting. Helpers draw quads,
// triangles and line strips and read a render target back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/RenderTargetPixels.h"

class D3D9Fixture : public ::testing::Test
{
public:
    struct Vertex
    {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };

    static const int kCapacity = 256;

protected:
    // The two test hooks are reset to 0 and false before anything is created, so settings left by
    // an earlier test cannot reach this device. A failing ASSERT here ends SetUp early, so
    // setUpPipeline runs only after the device was created.
    void SetUp() override
    {
        d3d9TestSetFailures(0);
        d3d9TestSetDeviceLost(false);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(createDevice(16, 16), D3D_OK);
        setUpPipeline();
    }

    // The pipeline objects are released before the device, so the device's own Release can reach
    // 0. A test that keeps an extra reference to the device or the Direct3D object fails these
    // expectations.
    void TearDown() override
    {
        releasePipeline();
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        d3d9TestSetFailures(0);
        d3d9TestSetDeviceLost(false);
    }

public:
    static D3DPRESENT_PARAMETERS presentParameters(UINT width, UINT height)
    {
        // The memset zeroes every field not set below, such as the multisample settings and flags.
        D3DPRESENT_PARAMETERS pp;
        std::memset(&pp, 0, sizeof(pp));
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window();
        pp.Windowed = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        return pp;
    }

    // The declaration of Vertex: position, colour, one texture coordinate.
    static const D3DVERTEXELEMENT9* vertexElements()
    {
        // The offsets 0, 12 and 16 match the fields of Vertex, which is 24 bytes, the stride
        // passed to SetStreamSource. The two must change together.
        static const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        return elements;
    }

    // A fixed nonzero handle, used both in the present parameters and in CreateDevice.
    static HWND window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }

protected:

    HRESULT createDevice(UINT width, UINT height)
    {
        D3DPRESENT_PARAMETERS pp = presentParameters(width, height);
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window(),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device);
    }

    // The pixel-space projection of the renderer: (0, 0) is the target's
    // top-left corner, y grows downwards.
    static D3DMATRIX ortho(float width, float height)
    {
        D3DMATRIX m;
        std::memset(&m, 0, sizeof(m));
        // For width 16 this maps x = 0 to -1 and x = 16 to +1. With m._22 and m._42, y = 0 maps to
        // +1 and y = 16 to -1, and z passes through unchanged.
        m._11 = 2.0f / width;
        m._22 = -2.0f / height;
        m._33 = 1.0f;
        m._41 = -1.0f;
        m._42 = 1.0f;
        m._44 = 1.0f;
        return m;
    }

    static D3DMATRIX identity()
    {
        D3DMATRIX m;
        std::memset(&m, 0, sizeof(m));
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }

    void setUpPipeline()
    {
        // The vertex buffer holds kCapacity vertices (6144 bytes). The index buffer length is in
        // bytes, so kCapacity * 3 bytes hold 384 16-bit indices. writeVertices and writeIndices
        // copy without checking these sizes, so callers must stay within them.
        ASSERT_EQ(device->CreateVertexBuffer(kCapacity * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                             D3DPOOL_DEFAULT, &vertexBuffer, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(kCapacity * 3, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                            D3DPOOL_DEFAULT, &indexBuffer, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateVertexDeclaration(vertexElements(), &declaration), D3D_OK);
        // The declaration, stream 0 and the indices are bound once here. A test that switches to
        // an FVF or another stream keeps that state for the rest of its run, since each test gets
        // a new device.
        ASSERT_EQ(device->SetVertexDeclaration(declaration), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->SetIndices(indexBuffer), D3D_OK);
        // Lighting is turned off because with it on the vertex colours do not reach the target
        // (LightingLeftOnDrawsBlack draws black).
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        setTargetSize(16, 16);
    }

    void releasePipeline()
    {
        if (vertexBuffer)
            vertexBuffer->Release();
        if (indexBuffer)
            indexBuffer->Release();
        if (declaration)
            declaration->Release();
        // Nulling the pointers makes a second call release nothing twice.
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
        declaration = nullptr;
    }

    void setTargetSize(int width, int height)
    {
        // One identity matrix serves as both world and view. This must be called again whenever
        // the render target's size changes, so that pixel coordinates keep mapping onto it.
        D3DMATRIX world = identity();
        D3DMATRIX projection = ortho(static_cast<float>(width), static_cast<float>(height));
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &world);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    // Blend states as the renderer sets them for its blend modes.
    void setBlendMode(int mode)
    {
        // Rows are indexed by mode, so mode must be 0 to 6. Modes 4 and 5 are the same. Every mode
        // turns alpha blending on; tests that want it off set the render state afterwards.
        static const DWORD factors[7][2] = {
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
            {D3DBLEND_ONE, D3DBLEND_ONE},           {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
            {D3DBLEND_ONE, D3DBLEND_ZERO},          {D3DBLEND_ONE, D3DBLEND_ZERO},
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}};
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, factors[mode][0]);
        device->SetRenderState(D3DRS_DESTBLEND, factors[mode][1]);
        // The separate alpha flag is written for every mode. BLENDOPALPHA is set to MAX only in
        // mode 6 and is not reset afterwards, but it has no effect while the flag is false.
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, mode == 6);
        if (mode == 6)
            device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX);
    }

    // Texture stage 0 as the renderer sets it: 1 texture, 0 alpha-only
    // texture, 2 no texture.
    void setStageMode(int mode)
    {
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Colour is texture × diffuse in mode 1 and diffuse in every other mode. Alpha is diffuse
        // in mode 2 and texture × diffuse otherwise. Any other value behaves as mode 0. For
        // example, texture 0x80FF8040 with diffuse 0xC0808080 in mode 1 gives 0x60804020.
        device->SetTextureStageState(0, D3DTSS_COLOROP, mode == 1 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, mode == 1 ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, mode == 2 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, mode == 2 ? D3DTA_DIFFUSE : D3DTA_TEXTURE);
    }

    void setLinearClamp()
    {
        // The mip filter and the W address mode are left as they are.
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    void writeVertices(const std::vector<Vertex>& vertices)
    {
        void* p = nullptr;
        // Offset 0 and size 0 lock the whole buffer. D3DLOCK_DISCARD drops the old contents, so
        // every draw helper writes from vertex 0 and draws from there.
        ASSERT_EQ(vertexBuffer->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
        ASSERT_EQ(vertexBuffer->Unlock(), D3D_OK);
    }

    void writeIndices(const std::vector<WORD>& indices)
    {
        void* p = nullptr;
        ASSERT_EQ(indexBuffer->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(p, indices.data(), indices.size() * sizeof(WORD));
        ASSERT_EQ(indexBuffer->Unlock(), D3D_OK);
    }

    // Indexed triangle list, in a scene of its own.
    void drawTriangles(const std::vector<Vertex>& vertices, const std::vector<WORD>& indices)
    {
        writeVertices(vertices);
        writeIndices(indices);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // Arguments are: base vertex 0, minimum index 0, all written vertices, start index 0. The
        // primitive count is indices / 3, so one or two trailing indices are ignored. EXPECT
        // rather than ASSERT lets EndScene still run after a failed draw, keeping BeginScene and
        // EndScene paired.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()), 0,
                                               static_cast<UINT>(indices.size() / 3)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // A quad from (x0, y0) to (x1, y1) as two triangles split along the
    // diagonal from the top-left corner, with texture coordinates u0-u1,
    // v0-v1 and one colour.
    void drawQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float u0 = 0, float v0 = 0, float u1 = 1,
                  float v1 = 1)
    {
        // The corners run top-left, top-right, bottom-right, bottom-left. Both triangles share
        // corners 0 and 2, the top-left to bottom-right diagonal.
        drawTriangles({{x0, y0, 0, color, u0, v0},
                       {x1, y0, 0, color, u1, v0},
                       {x1, y1, 0, color, u1, v1},
                       {x0, y1, 0, color, u0, v1}},
                      {0, 1, 2, 0, 2, 3});
    }

    // A quad as the drawing context places an image: pixel (x, y) to
    // (x + w, y + h), moved by half a pixel.
    void drawImageQuad(int x, int y, int w, int h, D3DCOLOR color)
    {
        // Pixel centres are on integers, so for x = 3, w = 4 the quad spans 2.5 to 6.5 and covers
        // centres 3 to 6. Texel centres then fall on pixel centres.
        drawQuad(x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, color);
    }

    void drawLineStrip(const std::vector<Vertex>& vertices)
    {
        writeVertices(vertices);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // n points give n - 1 segments, so the draw needs at least two points.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_LINESTRIP, 0, static_cast<UINT>(vertices.size() - 1)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // A managed texture filled with the given pixels (row by row).
    IDirect3DTexture9* makeTexture(int width, int height, const std::vector<uint32_t>& pixels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* texture = nullptr;
        // One level in the managed pool, so the texture can be locked. Creation that fails is
        // recorded, and null is returned. The caller owns the returned reference.
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT lr;
        EXPECT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows are copied one by one because Pitch may be wider than width * 4. pixels must hold
        // width × height entries of 4 bytes each.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &pixels[y * width], width * 4);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    // A render-target texture and its level-0 surface.
    IDirect3DTexture9* makeRenderTarget(int width, int height, IDirect3DSurface9** surface,
                                        D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* texture = nullptr;
        // When creation succeeds, GetSurfaceLevel adds a reference to *surface, so the caller
        // releases both the surface and the texture. When it fails, *surface is not written.
        EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture,
                                        nullptr),
                  D3D_OK);
        if (texture) {
            EXPECT_EQ(texture->GetSurfaceLevel(0, surface), D3D_OK);
        }
        return texture;
    }

    // The pixels of a render target (the current one when null), row by row.
    std::vector<uint32_t> readBack(IDirect3DSurface9* target = nullptr, int width = 16, int height = 16,
                                   D3DFORMAT format = D3DFMT_X8R8G8B8)
    {
        // The defaults read the 16 × 16 X8R8G8B8 back buffer. Pass D3DFMT_A8R8G8B8 to compare
        // alpha on a texture target.
        return D3D9Test::readRenderTarget(device, target, width, height, format);
    }

    // Only the colour target is cleared; depth and stencil are left as they were.
    void clear(D3DCOLOR color) { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK); }

    IDirect3D9* d3d = nullptr;
    // The fixture's only reference to the device; TearDown expects its Release to return 0.
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};
