// The software Direct3D 9 device: render, sampler and texture-stage states,
// transforms, the bound resources, scenes, drawing through SoftRasterizer,
// the back buffer and Present. Every call takes the device lock.
//
// A frame's calls into the back buffer are kept (SoftDeviceFrame) and drawn
// at Present, where they are compared with those of the frame the back
// buffer holds: when they are alike only the rectangle holding the calls
// that differ is drawn again (nothing when none does), and every other pixel
// stays as it is; what a later call alike in both frames hides wholly is not
// drawn again either. Anything that reads, changes or frees pixels the kept
// calls use has them drawn whole first, and the rest of that frame is drawn
// as it comes.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/d3d9/SoftDeviceFrame.h"
#include "platform/d3d9/SoftDeviceOpacity.h"
#include "platform/d3d9/SoftRasterizer.h"
#include "platform/d3d9/SoftVertexDeclaration.h"

namespace SoftD3D {

class SoftDirect3D;
class SoftSurface;
class SoftTexture;
class SoftVertexBuffer;
class SoftIndexBuffer;

class SoftDevice : public IDirect3DDevice9
{
public:
    // `parameters` are already checked and completed by SoftDirect3D.
    SoftDevice(SoftDirect3D* direct3d, HWND focusWindow, const D3DPRESENT_PARAMETERS& parameters);
    ~SoftDevice() override;

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT EvictManagedResources() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                    IDirect3DVertexDeclaration9** declaration) override;

    HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                          IDirect3DSurface9* destinationSurface, const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, int baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;

    // Draws what is still to be drawn into or from these pixels, so that
    // they may be read, or (`changes`) changed or freed.
    void finishDrawingWith(const void* pixels, bool changes);

    // How the last Present made its frame: all of it drawn, the rectangle
    // lastRedrawArea() drawn again, or nothing drawn.
    enum class Redraw { Whole, Part, Nothing };
    Redraw lastRedraw() const { return lastRedraw_; }
    RECT lastRedrawArea() const { return lastRedrawArea_; }

private:
    enum { kRenderStates = 256, kStageStates = 33, kSamplerStates = 14, kStages = 8 };
    enum LostState { Operational, Lost, NotReset };

    void setDefaultStates();
    void createBackBuffer();
    // Waits for the display's refresh after the last one waited for (60 Hz).
    void waitForRefresh(UINT interval);
    SoftRasterizer::Target targetOf(SoftSurface* surface) const;
    // Hands the frame's kept calls to the rasterizer: all of them (`area`
    // null), or those reaching `area`, drawn inside it alone.
    void replayFrame(const RECT* area);
    // Draws the frame's calls kept so far; the rest of it is drawn as it comes.
    void stopDeferring();
    // Draws the rectangle `area` of the frame again; the rest of the back
    // buffer already holds the frame. `frame`: the last frame shown, whose
    // area is brought up to date (null when it is not at hand).
    void redrawArea(const RECT& area, uint32_t* frame);
    void releaseBindings();
    // Follows the lost-device hook: returns whether the device is lost.
    bool updateLostState();
    bool prepareDraw(SoftRasterizer::Settings* settings, bool lines);
    bool transformVertices(size_t first, size_t count);
    void drawPrimitives(D3DPRIMITIVETYPE type, UINT count, const uint32_t* indices, size_t indexCount);
    static bool primitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitives, size_t* vertices);

    std::shared_ptr<SoftDeviceCore> core_;
    std::atomic<ULONG> references_{1};
    SoftDirect3D* direct3d_;
    HWND focusWindow_;
    D3DPRESENT_PARAMETERS parameters_;
    LostState lostState_ = Operational;
    bool inScene_ = false;
    // Presented with the discard swap effect: the next scene starts on a
    // black back buffer.
    bool discardPending_ = false;

    SoftSurface* backBuffer_ = nullptr;   // bound
    SoftSurface* renderTarget_ = nullptr; // bound
    SoftTexture* texture_ = nullptr;      // bound
    SoftVertexDeclaration* declaration_ = nullptr; // bound
    SoftVertexDeclaration::Layout fvfLayout_;
    DWORD fvf_ = 0;
    SoftVertexBuffer* stream_ = nullptr;  // bound
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    SoftIndexBuffer* indices_ = nullptr;  // bound

    DWORD renderStates_[kRenderStates];
    DWORD stageStates_[kStages][kStageStates];
    DWORD samplerStates_[kSamplerStates];
    D3DMATRIX world_, view_, projection_;

    SoftRasterizer rasterizer_;
    std::vector<SoftRasterizer::Vertex> vertices_;
    std::vector<uint8_t> vertexValid_;
    std::vector<uint32_t> indexScratch_;

    SoftDeviceFrame frame_; // this frame's calls into the back buffer
    SoftDeviceFrame shown_; // those that made the pixels the back buffer holds
    SoftDeviceOpacity opacity_; // where calls hide what was drawn before them
    bool deferring_ = true; // frame_'s calls are kept, not handed to the rasterizer yet
    bool recording_ = false; // the draw being made goes into the back buffer
    std::vector<RECT> areas_;
    std::vector<uint32_t> keptColumns_;
    std::mutex refreshMutex_;
    std::chrono::steady_clock::time_point nextRefresh_;
    Redraw lastRedraw_ = Redraw::Whole;
    RECT lastRedrawArea_{0, 0, 0, 0};
};

} // namespace SoftD3D
