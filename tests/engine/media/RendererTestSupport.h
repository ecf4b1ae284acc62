// Helpers for the media tests: a renderer on the software device for a
// window of a given size (no real window needed), a device wrapper that
// records the state calls the renderer makes, and a fixture that sets up the
// renderer, the image manager and the task manager's clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/TaskManager.h"
#include "engine/media/ImageDataD3D.h"
#include "engine/media/ImageManager.h"
#include "engine/media/RendererD3D.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/RenderTargetPixels.h"

namespace RenderTest {

// A renderer whose game window is a fake handle of a fixed client size.
class WindowlessRenderer : public Kb2::RendererD3D {
public:
    WindowlessRenderer(int width, int height) : m_width(width), m_height(height) {}

    bool fullscreen = false;
    bool minimized = false;

protected:
    HWND windowHandle() const override { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4D45)); }
    void windowClientSize(int32_t& width, int32_t& height) const override
    {
        width = m_width;
        height = m_height;
    }
    bool windowFullscreen() const override { return fullscreen; }
    bool windowMinimized() const override { return minimized; }

private:
    int m_width;
    int m_height;
};

// One recorded state call: kind 'R' render state, 'T' texture stage state,
// 'S' sampler state, 'X' texture, 'D' draw.
struct StateCall {
    char kind;
    DWORD state;
    DWORD value;
    bool operator==(const StateCall& other) const
    {
        return kind == other.kind && state == other.state && value == other.value;
    }
};

// Passes every call to the real device and records the state calls.
class RecordingDevice : public IDirect3DDevice9 {
public:
    explicit RecordingDevice(IDirect3DDevice9* real) : m_real(real) {}

    std::vector<StateCall> calls;
    int drawCalls = 0;
    int clears = 0;

    ULONG AddRef() override { return m_real->AddRef(); }
    ULONG Release() override
    {
        ULONG left = m_real->Release();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT TestCooperativeLevel() override { return m_real->TestCooperativeLevel(); }
    HRESULT EvictManagedResources() override { return m_real->EvictManagedResources(); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override { return m_real->Reset(p); }
    HRESULT Present(const RECT* a, const RECT* b, HWND c, const RGNDATA* d) override
    {
        return m_real->Present(a, b, c, d);
    }
    HRESULT BeginScene() override { return m_real->BeginScene(); }
    HRESULT EndScene() override { return m_real->EndScene(); }
    HRESULT CreateTexture(UINT w, UINT h, UINT l, DWORD u, D3DFORMAT f, D3DPOOL p, IDirect3DTexture9** t,
                          HANDLE* s) override
    {
        return m_real->CreateTexture(w, h, l, u, f, p, t, s);
    }
    HRESULT CreateVertexBuffer(UINT l, DWORD u, DWORD f, D3DPOOL p, IDirect3DVertexBuffer9** v, HANDLE* s) override
    {
        return m_real->CreateVertexBuffer(l, u, f, p, v, s);
    }
    HRESULT CreateIndexBuffer(UINT l, DWORD u, D3DFORMAT f, D3DPOOL p, IDirect3DIndexBuffer9** i,
                              HANDLE* s) override
    {
        return m_real->CreateIndexBuffer(l, u, f, p, i, s);
    }
    HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL p, IDirect3DSurface9** s,
                                        HANDLE* sh) override
    {
        return m_real->CreateOffscreenPlainSurface(w, h, f, p, s, sh);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** d) override
    {
        return m_real->CreateVertexDeclaration(e, d);
    }
    HRESULT UpdateSurface(IDirect3DSurface9* a, const RECT* r, IDirect3DSurface9* b, const POINT* p) override
    {
        return m_real->UpdateSurface(a, r, b, p);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) override
    {
        return m_real->UpdateTexture(a, b);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* a, IDirect3DSurface9* b) override
    {
        return m_real->GetRenderTargetData(a, b);
    }
    HRESULT ColorFill(IDirect3DSurface9* s, const RECT* r, D3DCOLOR c) override { return m_real->ColorFill(s, r, c); }
    HRESULT SetRenderTarget(DWORD i, IDirect3DSurface9* s) override { return m_real->SetRenderTarget(i, s); }
    HRESULT GetRenderTarget(DWORD i, IDirect3DSurface9** s) override { return m_real->GetRenderTarget(i, s); }
    HRESULT Clear(DWORD n, const RECT* r, DWORD f, D3DCOLOR c, float z, DWORD s) override
    {
        ++clears;
        return m_real->Clear(n, r, f, c, z, s);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override { return m_real->SetTransform(s, m); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override
    {
        calls.push_back({'R', static_cast<DWORD>(s), v});
        return m_real->SetRenderState(s, v);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override { return m_real->GetRenderState(s, v); }
    HRESULT SetTexture(DWORD st, IDirect3DBaseTexture9* t) override
    {
        calls.push_back({'X', st, t ? 1u : 0u});
        return m_real->SetTexture(st, t);
    }
    HRESULT SetTextureStageState(DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) override
    {
        calls.push_back({'T', static_cast<DWORD>(t), v});
        return m_real->SetTextureStageState(st, t, v);
    }
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override
    {
        calls.push_back({'S', static_cast<DWORD>(t), v});
        return m_real->SetSamplerState(s, t, v);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* d) override { return m_real->SetVertexDeclaration(d); }
    HRESULT SetFVF(DWORD f) override { return m_real->SetFVF(f); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override { return m_real->SetVertexShader(s); }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer9* v, UINT o, UINT s) override
    {
        return m_real->SetStreamSource(n, v, o, s);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* i) override { return m_real->SetIndices(i); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, UINT s, UINT c) override
    {
        ++drawCalls;
        calls.push_back({'D', static_cast<DWORD>(t), c});
        return m_real->DrawPrimitive(t, s, c);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, int b, UINT m, UINT n, UINT s, UINT c) override
    {
        ++drawCalls;
        calls.push_back({'D', static_cast<DWORD>(t), c});
        return m_real->DrawIndexedPrimitive(t, b, m, n, s, c);
    }

    // The recorded calls of one kind.
    std::vector<StateCall> of(char kind) const
    {
        std::vector<StateCall> out;
        for (const StateCall& call : calls)
            if (call.kind == kind)
                out.push_back(call);
        return out;
    }

private:
    IDirect3DDevice9* m_real;
};

// Sets up a task manager (its clock driven by the test), the image manager
// and a windowless renderer of the given size as the singletons.
class RendererFixture : public ::testing::Test {
protected:
    void startRenderer(int width, int height)
    {
        d3d9TestSetFailures(0);
        d3d9TestSetDeviceLost(false);
        Kb2::TaskManager::setInstance(new Kb2::TaskManager());
        Kb2::ImageManager::createInstance();
        renderer = new WindowlessRenderer(width, height);
        Kb2::Renderer::setInstance(renderer);
        ASSERT_EQ(renderer->initialize(), 0);
    }

    // Puts a recording wrapper between the renderer and its device.
    RecordingDevice* record()
    {
        RecordingDevice* recording = new RecordingDevice(renderer->device);
        renderer->device = recording;
        return recording;
    }

    void TearDown() override
    {
        if (renderer) {
            renderer->releaseBuffers();
            Kb2::Renderer::releaseInstance();
            renderer = nullptr;
        }
        Kb2::ImageManager::releaseInstance();
        Kb2::TaskManager::releaseInstance();
        d3d9TestSetFailures(0);
        d3d9TestSetDeviceLost(false);
    }

    void setTime(int64_t ms) { Kb2::TaskManager::getInstance()->currentTime = ms; }

    // The pixels of a render target surface (the device's current target
    // when null).
    std::vector<uint32_t> readTarget(IDirect3DSurface9* surface, int width, int height,
                                     D3DFORMAT format = D3DFMT_X8R8G8B8)
    {
        return D3D9Test::readRenderTarget(renderer->device, surface, width, height, format);
    }

    // Fills a managed image with pixels (row by row, width x height).
    static void fill(Kb2::ImageData* data, const std::vector<uint32_t>& pixels)
    {
        ASSERT_TRUE(data->lock(false));
        for (int y = 0; y < data->height; ++y)
            std::memcpy(static_cast<uint8_t*>(data->bits()) + y * data->pitch, &pixels[static_cast<size_t>(y) * data->width],
                        static_cast<size_t>(data->width) * 4);
        data->unlock();
    }

    WindowlessRenderer* renderer = nullptr;
};

} // namespace RenderTest
