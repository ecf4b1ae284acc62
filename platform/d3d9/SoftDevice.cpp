/*
 * Implements a Direct3D 9 device in software. Setters store render, stage and sampler states and
 * bind resources under the core's recursive mutex; draw calls transform vertices on the CPU, then
 * queue triangles on rasterizer_ or, for the back buffer, record them in frame_. While deferring_
 * is set, back-buffer draws and clears are only recorded, and Present compares frame_ with shown_,
 * the frame shown last, to replay just the changed areas or all of it, then swaps the two. Code
 * touching pixels elsewhere calls finishDrawingWith first, which ends deferring and flushes the
 * rasterizer as needed. updateLostState gates Reset, Present and drawing.
 */
#include "platform/d3d9/SoftDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/d3d9/SoftDirect3D.h"
#include "platform/d3d9/SoftGlobals.h"
#include "platform/d3d9/SoftIndexBuffer.h"
#include "platform/d3d9/SoftSurface.h"
#include "platform/d3d9/SoftTexture.h"
#include "platform/d3d9/SoftVertexBuffer.h"

namespace SoftD3D {

namespace {

// Recursive, since a method holding the device lock can enter another that takes it:
// GetRenderTargetData calls finishDrawingWith, which locks again.
typedef std::lock_guard<std::recursive_mutex> DeviceLock;

// An index slot set to this selects no vertex, and drawPrimitives drops every primitive that uses
// it.
const uint32_t kNoVertex = 0xFFFFFFFFu;

D3DMATRIX identityMatrix()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Row-major product with row vectors, so multiply(multiply(world, view), projection) applies world
// first, as transformVertices expects.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

// memcpy reads a float from any byte offset of a vertex stream, aligned or not.
float readFloat(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// Only 32-bit formats are taken, so every pixel is one uint32_t.
bool supportedFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool validPool(D3DPOOL pool)
{
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH;
}

// What a texture argument stands for at stage 0 (the current colour is the
// diffuse colour there).
StageSource argumentSource(DWORD argument)
{
    // Anything that does not select the texture, the current colour included, counts as the
    // diffuse colour.
    return (argument & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? SourceTexture : SourceDiffuse;
}

// Reduces an operation to where its result comes from: SELECTARG picks one source, and any other
// operation gives that source when both arguments agree, otherwise SourceModulate. MODULATE of
// TEXTURE and CURRENT gives SourceModulate; MODULATE of TEXTURE and TEXTURE gives SourceTexture.
StageSource operationSource(DWORD operation, DWORD argument1, DWORD argument2)
{
    StageSource a = argumentSource(argument1);
    StageSource b = argumentSource(argument2);
    switch (operation) {
    case D3DTOP_DISABLE: return SourceDiffuse;
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    default: return a == b ? a : SourceModulate;
    }
}

SampleFilter filterOf(DWORD value)
{
    // Anisotropic filtering is drawn as linear; every other value, none included, as point.
    return value == D3DTEXF_LINEAR || value == D3DTEXF_ANISOTROPIC ? FilterLinear : FilterPoint;
}

SampleAddress addressOf(DWORD value)
{
    // Only WRAP wraps; every other addressing mode clamps.
    return value == D3DTADDRESS_WRAP ? AddressWrap : AddressClamp;
}

// Copies a rectangle of pixels between surfaces of the same format.
void copyPixels(const SoftSurface& from, const RECT& rect, SoftSurface& to, LONG toX, LONG toY)
{
    // Does no bounds checks: callers clip the rectangle to both surfaces first. The rectangle is
    // in source coordinates and lands with its top-left at (toX, toY).
    to.touch();
    const int width = rect.right - rect.left;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* source = from.pixels() + static_cast<size_t>(y) * from.width() + rect.left;
        uint32_t* target = to.pixels() + static_cast<size_t>(toY + y - rect.top) * to.width() + toX;
        std::memcpy(target, source, static_cast<size_t>(width) * 4);
    }
}

template <class T>
void rebind(T*& slot, T* value)
{
    if (slot == value)
        return;
    if (value)
        value->bind();
    if (slot)
        slot->unbind();
    slot = value;
}

void rebindSurface(SoftSurface*& slot, SoftSurface* value)
{
    if (slot == value)
        return;
    if (value)
        value->owner()->bind();
    if (slot)
        slot->owner()->unbind();
    slot = value;
}

} // namespace

SoftDevice::SoftDevice(SoftDirect3D* direct3d, HWND focusWindow, const D3DPRESENT_PARAMETERS& parameters)
    : core_(std::make_shared<SoftDeviceCore>()),
      direct3d_(direct3d),
      focusWindow_(focusWindow),
      parameters_(parameters)
{
    direct3d_->AddRef();
    setDefaultStates();
    createBackBuffer();
    updateLostState();
    core_->setDevice(this);
}

SoftDevice::~SoftDevice()
{
    {
        // The queued drawing is finished and the core let go under the lock, before the bindings
        // go; the Direct3D object is released after the lock ends.
        DeviceLock lock(core_->mutex());
        deferring_ = false;
        rasterizer_.flush();
        core_->setDevice(nullptr);
        releaseBindings();
    }
    direct3d_->Release();
}

ULONG SoftDevice::AddRef()
{
    return references_.fetch_add(1) + 1;
}

ULONG SoftDevice::Release()
{
    // When the count reaches zero the device deletes itself, so nothing may touch it after a
    // Release that returns 0.
    ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

void SoftDevice::setDefaultStates()
{
    // Every state starts at 0 and only the ones with other defaults are set; only stage 0
    // modulates the texture with the colour, every other stage is disabled.
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
    renderStates_[D3DRS_ZENABLE] = 0; // no depth buffer
    renderStates_[D3DRS_FILLMODE] = 3;
    renderStates_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates_[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates_[D3DRS_LASTPIXEL] = TRUE;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_ZFUNC] = 4;
    renderStates_[D3DRS_ALPHAFUNC] = 8;
    renderStates_[D3DRS_LIGHTING] = TRUE;
    renderStates_[D3DRS_COLORVERTEX] = TRUE;
    renderStates_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates_[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    renderStates_[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (int stage = 0; stage < kStages; ++stage) {
        DWORD* s = stageStates_[stage];
        std::fill(s, s + kStageStates, 0u);
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
    }
    std::fill(std::begin(samplerStates_), std::end(samplerStates_), 0u);
    samplerStates_[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    samplerStates_[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    samplerStates_[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    samplerStates_[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    samplerStates_[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    samplerStates_[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    world_ = view_ = projection_ = identityMatrix();
}

void SoftDevice::createBackBuffer()
{
    // One surface is both back buffer and first render target, so after Release the two bindings
    // hold it.
    bool lockable = (parameters_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    SoftSurface* surface = new SoftSurface(core_, nullptr, parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                                           parameters_.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                           lockable);
    rebindSurface(backBuffer_, surface);
    rebindSurface(renderTarget_, surface);
    surface->Release(); // the device's bindings keep it
    // Nothing drawn yet: the first frame is drawn whole.
    frame_.clear(surface->width(), surface->height());
    shown_.clear(surface->width(), surface->height());
    shown_.markIncomplete();
    deferring_ = true;
}

SoftRasterizer::Target SoftDevice::targetOf(SoftSurface* surface) const
{
    return SoftRasterizer::Target{surface->pixels(), surface->width(), surface->height(), surface->width(),
                                  surface->hasAlpha()};
}

void SoftDevice::replayFrame(const RECT* area)
{
    // The queue draws into one target at a time, so drawing queued for another surface is flushed
    // first.
    const SoftRasterizer::Target whole = targetOf(backBuffer_);
    const uint32_t* queued = rasterizer_.pendingTarget();
    if (queued && queued != whole.pixels)
        rasterizer_.flush();
    SoftRasterizer::Target part = whole;
    // With an area, `width` and `height` hold its right and bottom edges and firstRow and
    // firstColumn its top-left: the area {10, 20, 50, 60} draws columns 10 to 49 of rows 20 to 59
    // of the whole buffer.
    if (area) {
        part.width = area->right;
        part.height = area->bottom;
        part.firstRow = area->top;
        part.firstColumn = area->left;
        part.wholeWidth = whole.width;
    }
    const std::vector<SoftRasterizer::Vertex>& vertices = frame_.vertices();
    for (const SoftDeviceFrame::Call& call : frame_.calls()) {
        RECT r = call.bounds;
        if (area) {
            // Each call is cut to the area, and a call outside it is skipped.
            r.left = std::max(r.left, area->left);
            r.top = std::max(r.top, area->top);
            r.right = std::min(r.right, area->right);
            r.bottom = std::min(r.bottom, area->bottom);
            if (r.left >= r.right || r.top >= r.bottom)
                continue; // leaves the area as it is
        }
        if (call.fill) {
            rasterizer_.fill(whole, r.left, r.top, r.right, r.bottom, call.color);
            continue;
        }
        rasterizer_.begin(part, call.settings);
        // Triangles are stored three vertices each from `first`; a trailing group of fewer than
        // three is not drawn.
        for (size_t v = call.first; v + 2 < call.end; v += 3)
            rasterizer_.drawTriangle(vertices[v], vertices[v + 1], vertices[v + 2]);
    }
}

void SoftDevice::stopDeferring()
{
    // Replays every recorded call into the back buffer, so it holds what immediate drawing would
    // have; later draws go to the rasterizer directly.
    if (!deferring_)
        return;
    deferring_ = false;
    replayFrame(nullptr);
}

// Redraws one area of the back buffer. With `frame`, the presented frame holding the last picture,
// the columns left of the area are restored from it and the area's new pixels copied into it;
// without, those columns are saved before the replay and put back after. For area.left 3 only
// columns 0 to 2 are kept, since keptLeft stops at 0.
void SoftDevice::redrawArea(const RECT& area, uint32_t* frame)
{
    // A triangle reaching the area may draw up to a run of pixels left of
    // it: those are put back as they were, from the last frame shown when
    // it is at hand.
    const int width = backBuffer_->width();
    const LONG keptLeft = std::max<LONG>(0, area.left - (SpanChunk - 1));
    const size_t kept = static_cast<size_t>(area.left - keptLeft);
    uint32_t* pixels = backBuffer_->pixels();
    auto row = [width](uint32_t* p, LONG y, LONG x) { return p + static_cast<size_t>(y) * width + x; };
    if (!frame) {
        keptColumns_.resize(kept * static_cast<size_t>(area.bottom - area.top));
        for (LONG y = area.top; kept > 0 && y < area.bottom; ++y)
            std::memcpy(&keptColumns_[static_cast<size_t>(y - area.top) * kept], row(pixels, y, keptLeft), kept * 4);
    }
    replayFrame(&area);
    // The replay must finish before its pixels are copied.
    rasterizer_.flush();
    const size_t areaWidth = static_cast<size_t>(area.right - area.left);
    for (LONG y = area.top; y < area.bottom; ++y) {
        if (frame) {
            std::memcpy(row(pixels, y, keptLeft), row(frame, y, keptLeft), kept * 4);
            std::memcpy(row(frame, y, area.left), row(pixels, y, area.left), areaWidth * 4);
        } else if (kept > 0) {
            std::memcpy(row(pixels, y, keptLeft), &keptColumns_[static_cast<size_t>(y - area.top) * kept], kept * 4);
        }
    }
}

void SoftDevice::finishDrawingWith(const void* pixels, bool changes)
{
    DeviceLock lock(core_->mutex());
    if (!pixels)
        return;
    const bool backBuffer = backBuffer_ && pixels == backBuffer_->pixels();
    if (deferring_ && (backBuffer || frame_.samples(pixels)))
        stopDeferring();
    if (backBuffer && changes) {
        // The back buffer then holds more than the kept calls made.
        frame_.markIncomplete();
        shown_.markIncomplete();
    }
    if (rasterizer_.uses(pixels))
        rasterizer_.flush();
}

void SoftDevice::releaseBindings()
{
    rebindSurface(renderTarget_, nullptr);
    rebindSurface(backBuffer_, nullptr);
    rebind(texture_, static_cast<SoftTexture*>(nullptr));
    rebind(declaration_, static_cast<SoftVertexDeclaration*>(nullptr));
    rebind(stream_, static_cast<SoftVertexBuffer*>(nullptr));
    rebind(indices_, static_cast<SoftIndexBuffer*>(nullptr));
    fvf_ = 0;
    streamOffset_ = 0;
    streamStride_ = 0;
}

bool SoftDevice::updateLostState()
{
    if (devicesLostForTest())
        lostState_ = Lost;
    else if (lostState_ == Lost)
        lostState_ = NotReset;
    return lostState_ != Operational;
}

// ---------------------------------------------------------------------------
// Lifecycle.

HRESULT SoftDevice::TestCooperativeLevel()
{
    // Reports the lost state updated for this call.
    DeviceLock lock(core_->mutex());
    updateLostState();
    if (lostState_ == Lost)
        return D3DERR_DEVICELOST;
    if (lostState_ == NotReset)
        return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

HRESULT SoftDevice::EvictManagedResources()
{
    // Nothing is evicted; it always succeeds.
    return D3D_OK;
}

HRESULT SoftDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters)
{
    // Lost answers DEVICELOST and changes nothing. Bad parameters, or default-pool resources the
    // application still holds, leave the device NotReset. On success the queue is flushed before
    // the bindings are released, the completed parameters are written back to the caller and the
    // device starts over with default states, a new back buffer and no scene open.
    DeviceLock lock(core_->mutex());
    if (!presentationParameters)
        return D3DERR_INVALIDCALL;
    updateLostState();
    if (lostState_ == Lost)
        return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS parameters = *presentationParameters;
    // A reset needs valid parameters and every default-pool resource
    // released by the application; a failed reset leaves the device lost.
    if (!SoftDirect3D::completePresentParameters(&parameters, focusWindow_) ||
        (!parameters.hDeviceWindow && !focusWindow_) || core_->applicationHoldsDefaultPoolResources()) {
        lostState_ = NotReset;
        return D3DERR_INVALIDCALL;
    }
    frame_.clear(0, 0);
    deferring_ = false;
    rasterizer_.flush();
    releaseBindings();
    parameters_ = parameters;
    *presentationParameters = parameters;
    setDefaultStates();
    createBackBuffer();
    inScene_ = false;
    lostState_ = Operational;
    return D3D_OK;
}

HRESULT SoftDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion)
{
    (void)sourceRect;
    (void)destRect;
    (void)dirtyRegion;
    // The source and destination rectangles and the dirty region are ignored; a scene still open
    // makes the call invalid, and a lost device shows nothing.
    std::unique_lock<std::recursive_mutex> lock(core_->mutex());
    if (inScene_)
        return D3DERR_INVALIDCALL;
    if (updateLostState())
        return D3DERR_DEVICELOST;
    // The window is the override, else the device window, else the focus window.
    HWND window = destWindowOverride ? destWindowOverride
                                     : (parameters_.hDeviceWindow ? parameters_.hDeviceWindow : focusWindow_);
    const int width = backBuffer_->width(), height = backBuffer_->height();
    lastRedraw_ = Redraw::Whole;
    lastRedrawArea_ = RECT{0, 0, width, height};
    // When changedAreas yields the areas where frame_ differs from shown_, an empty list draws
    // nothing, and a small enough total draws just those areas.
    if (deferring_ && frame_.changedAreas(shown_, &areas_, &opacity_)) {
        // Drawn in parts while that is well under the whole.
        int64_t cost = 0;
        RECT all = areas_.empty() ? RECT{0, 0, 0, 0} : areas_.front();
        for (const RECT& area : areas_) {
            cost += static_cast<int64_t>(area.right - area.left) * (area.bottom - area.top);
            all = RECT{std::min(all.left, area.left), std::min(all.top, area.top), std::max(all.right, area.right),
                       std::max(all.bottom, area.bottom)};
        }
        if (areas_.empty()) {
            lastRedraw_ = Redraw::Nothing;
            lastRedrawArea_ = RECT{0, 0, 0, 0};
        } else if (cost * 4 <= static_cast<int64_t>(width) * height * 3) {
            lastRedraw_ = Redraw::Part;
            lastRedrawArea_ = all;
        }
    }
    if (deferring_ && lastRedraw_ == Redraw::Whole)
        replayFrame(nullptr);
    const UINT interval = parameters_.PresentationInterval;
    bool written = false;
    // The window is told where the frame changed when the device knows.
    const std::vector<RECT>* changed = lastRedraw_ == Redraw::Whole ? nullptr : &areas_;
    // The callback runs only when presentFrame has a frame to fill; `holdsLast` says whether that
    // frame still holds the picture shown last.
    const bool shown = presentFrame(window, width, height, interval, this, changed, [&](uint32_t* frame, bool holdsLast) {
        written = true;
        // Drawing queued for another target would otherwise be flushed together with the row copy
        // into the frame.
        if (rasterizer_.pending() && rasterizer_.pendingTarget() != backBuffer_->pixels())
            rasterizer_.flush();
        if (lastRedraw_ != Redraw::Whole && holdsLast) {
            // The frame holds the last one: only the areas drawn again
            // change in it.
            if (lastRedraw_ == Redraw::Part) {
                for (const RECT& area : areas_)
                    redrawArea(area, frame);
            }
            return;
        }
        if (lastRedraw_ == Redraw::Part) {
            for (const RECT& area : areas_)
                redrawArea(area, nullptr);
        }
        // The drawing threads copy each band of the back buffer into the
        // presented frame as soon as they have drawn it, while it is in cache.
        rasterizer_.flush(SoftRasterizer::RowCopy{backBuffer_->pixels(), frame, width, height});
    });
    // A part redraw must still reach the back buffer, so the next frame and back-buffer reads see
    // it.
    if (!written && lastRedraw_ == Redraw::Part) {
        // No frame to write: the back buffer is brought up to date alone.
        for (const RECT& area : areas_)
            redrawArea(area, nullptr);
    }
    rasterizer_.endFrame();
    // A discarded back buffer keeps nothing of the frame shown: what the
    // next scene leaves undrawn is black, not the earlier picture.
    discardPending_ = parameters_.SwapEffect == D3DSWAPEFFECT_DISCARD;
    // This frame's recorded calls become the ones the next Present compares against, and frame_
    // starts empty.
    std::swap(frame_, shown_);
    frame_.clear(width, height);
    deferring_ = true;
    // The device lock is dropped before the wait, so other threads can use the device while this
    // one sleeps.
    lock.unlock();
    // A frame shown in a window waits for the display's next refresh, as the
    // presentation interval asks (without holding the device).
    if (shown && interval != D3DPRESENT_INTERVAL_IMMEDIATE)
        waitForRefresh(interval);
    return D3D_OK;
}

void SoftDevice::waitForRefresh(UINT interval)
{
    // Each refresh lasts 16667 microseconds, so an interval of TWO waits 33334.
    const int refreshes = interval == D3DPRESENT_INTERVAL_TWO     ? 2
                          : interval == D3DPRESENT_INTERVAL_THREE ? 3
                          : interval == D3DPRESENT_INTERVAL_FOUR  ? 4
                                                                  : 1;
    const std::chrono::steady_clock::duration period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::microseconds(16667)) * refreshes;
    // A present coming before the planned refresh sleeps until it and plans the next one a period
    // later, keeping a steady pace; a late one plans from now without sleeping. The separate mutex
    // keeps the wait off the device lock.
    std::lock_guard<std::mutex> guard(refreshMutex_);
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now < nextRefresh_) {
        std::this_thread::sleep_until(nextRefresh_);
        nextRefresh_ += period;
    } else {
        nextRefresh_ = now + period;
    }
}

HRESULT SoftDevice::BeginScene()
{
    DeviceLock lock(core_->mutex());
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    // A discarded back buffer is cleared to black at the start of the next scene, recorded when
    // deferring, and also queued at once otherwise.
    if (discardPending_) {
        // Queued like a clear, so that the drawing threads clear each band
        // just before they draw into it.
        frame_.addFill(RECT{0, 0, backBuffer_->width(), backBuffer_->height()}, 0u);
        if (!deferring_) {
            const uint32_t* queued = rasterizer_.pendingTarget();
            if (queued && queued != backBuffer_->pixels())
                rasterizer_.flush();
            const SoftRasterizer::Target target = targetOf(backBuffer_);
            rasterizer_.fill(target, 0, 0, target.width, target.height, 0u);
        }
        discardPending_ = false;
    }
    return D3D_OK;
}

HRESULT SoftDevice::EndScene()
{
    DeviceLock lock(core_->mutex());
    // Only a scene that is open can end.
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Resources.

HRESULT SoftDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    // Only one level of 32-bit pixels up to kMaxTextureSize is made, so 0 or 1 level both give one
    // level; usage may only be render target or dynamic, render targets need the default pool,
    // dynamic ones may not be managed, and shared handles are refused. failingForTest can make
    // creation fail as out of memory.
    DeviceLock lock(core_->mutex());
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (sharedHandle || width == 0 || height == 0 || width > SoftDirect3D::kMaxTextureSize ||
        height > SoftDirect3D::kMaxTextureSize || levels > 1 || !supportedFormat(format) || !validPool(pool))
        return D3DERR_INVALIDCALL;
    if (usage & ~static_cast<DWORD>(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (failingForTest(D3D9_FAIL_CREATE_RESOURCE))
        return D3DERR_OUTOFVIDEOMEMORY;
    *texture = new SoftTexture(core_, width, height, usage, format, pool);
    return D3D_OK;
}

HRESULT SoftDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle)
{
    (void)fvf;
    // The FVF given here is not kept: layouts come from SetFVF or a declaration when drawing.
    DeviceLock lock(core_->mutex());
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (sharedHandle || length == 0 || !validPool(pool) || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    if (failingForTest(D3D9_FAIL_CREATE_RESOURCE))
        return D3DERR_OUTOFVIDEOMEMORY;
    *vertexBuffer = new SoftVertexBuffer(core_, length, pool);
    return D3D_OK;
}

HRESULT SoftDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle)
{
    DeviceLock lock(core_->mutex());
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    // Only 16-bit and 32-bit indices are taken.
    if (sharedHandle || length == 0 || !validPool(pool) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    if (failingForTest(D3D9_FAIL_CREATE_RESOURCE))
        return D3DERR_OUTOFVIDEOMEMORY;
    *indexBuffer = new SoftIndexBuffer(core_, length, format, pool);
    return D3D_OK;
}

HRESULT SoftDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    DeviceLock lock(core_->mutex());
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Plain surfaces reach 16384 pixels a side, can't be managed, and are always lockable.
    if (sharedHandle || width == 0 || height == 0 || width > 16384 || height > 16384 || !supportedFormat(format) ||
        !validPool(pool) || pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (failingForTest(D3D9_FAIL_CREATE_RESOURCE))
        return D3DERR_OUTOFVIDEOMEMORY;
    *surface = new SoftSurface(core_, nullptr, width, height, format, pool, 0, true);
    return D3D_OK;
}

HRESULT SoftDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                            IDirect3DVertexDeclaration9** declaration)
{
    DeviceLock lock(core_->mutex());
    if (!declaration)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    SoftVertexDeclaration::Layout layout;
    if (!SoftVertexDeclaration::layoutFromElements(vertexElements, &layout))
        return D3DERR_INVALIDCALL;
    *declaration = new SoftVertexDeclaration(core_, layout);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Copies between surfaces.

HRESULT SoftDevice::UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                  IDirect3DSurface9* destinationSurface, const POINT* destPoint)
{
    // Copies from a system-memory surface into a default-pool one of the same format, neither
    // locked. The source rectangle is clipped to the source, then the placed rectangle must pass
    // the target's check; drawing pending on the target is finished before the copy.
    DeviceLock lock(core_->mutex());
    SoftSurface* from = static_cast<SoftSurface*>(sourceSurface);
    SoftSurface* to = static_cast<SoftSurface*>(destinationSurface);
    if (!from || !to || from == to || from->pool() != D3DPOOL_SYSTEMMEM || to->pool() != D3DPOOL_DEFAULT ||
        from->format() != to->format() || from->isLocked() || to->isLocked())
        return D3DERR_INVALIDCALL;
    RECT rect;
    if (!from->clipRect(sourceRect, &rect, true))
        return D3DERR_INVALIDCALL;
    LONG x = destPoint ? destPoint->x : 0;
    LONG y = destPoint ? destPoint->y : 0;
    RECT placed{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
    RECT checked;
    if (!to->clipRect(&placed, &checked, true))
        return D3DERR_INVALIDCALL;
    core_->finishDrawingWith(to->pixels());
    copyPixels(*from, rect, *to, x, y);
    return D3D_OK;
}

HRESULT SoftDevice::UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture)
{
    // Both textures' single levels must match in format and size exactly.
    DeviceLock lock(core_->mutex());
    SoftTexture* from = static_cast<SoftTexture*>(sourceTexture);
    SoftTexture* to = static_cast<SoftTexture*>(destinationTexture);
    if (!from || !to || from == to || from->pool() != D3DPOOL_SYSTEMMEM || to->pool() != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    SoftSurface& source = from->level();
    SoftSurface& target = to->level();
    if (source.format() != target.format() || source.width() != target.width() ||
        source.height() != target.height() || source.isLocked() || target.isLocked())
        return D3DERR_INVALIDCALL;
    core_->finishDrawingWith(target.pixels());
    target.copyPixelsFrom(source);
    return D3D_OK;
}

HRESULT SoftDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    // The render target is only read, so the device's own finishDrawingWith runs with `changes`
    // false and the recorded frame stays complete; the destination is finished through the core
    // before it is written.
    DeviceLock lock(core_->mutex());
    SoftSurface* from = static_cast<SoftSurface*>(renderTarget);
    SoftSurface* to = static_cast<SoftSurface*>(destSurface);
    if (!from || !to || !from->isRenderTarget() || to->pool() != D3DPOOL_SYSTEMMEM ||
        from->format() != to->format() || from->width() != to->width() || from->height() != to->height() ||
        to->isLocked())
        return D3DERR_INVALIDCALL;
    if (updateLostState())
        return D3DERR_DEVICELOST;
    finishDrawingWith(from->pixels(), false);
    core_->finishDrawingWith(to->pixels());
    to->copyPixelsFrom(*from);
    return D3D_OK;
}

HRESULT SoftDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    // Checks the arguments first; on a lost device the fill is then dropped but still succeeds.
    DeviceLock lock(core_->mutex());
    SoftSurface* target = static_cast<SoftSurface*>(surface);
    if (!target || target->pool() != D3DPOOL_DEFAULT || target->isLocked())
        return D3DERR_INVALIDCALL;
    RECT r;
    if (!target->clipRect(rect, &r, true))
        return D3DERR_INVALIDCALL;
    if (updateLostState())
        return D3D_OK;
    core_->finishDrawingWith(target->pixels());
    target->fill(r, color);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Targets.

HRESULT SoftDevice::SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget)
{
    // Only target 0 and surfaces made as render targets are taken, so the target can't be unset.
    DeviceLock lock(core_->mutex());
    SoftSurface* surface = static_cast<SoftSurface*>(renderTarget);
    if (renderTargetIndex != 0 || !surface || !surface->isRenderTarget())
        return D3DERR_INVALIDCALL;
    // The viewport follows the target: it always covers all of it.
    rebindSurface(renderTarget_, surface);
    return D3D_OK;
}

HRESULT SoftDevice::GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget)
{
    // The pointer is written even when no target is bound, and then NOTFOUND is answered;
    // otherwise the caller gets a reference.
    DeviceLock lock(core_->mutex());
    if (!renderTarget || renderTargetIndex != 0)
        return D3DERR_INVALIDCALL;
    *renderTarget = renderTarget_;
    if (!renderTarget_)
        return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    return D3D_OK;
}

HRESULT SoftDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    (void)z;
    (void)stencil;
    // A count needs rectangles and rectangles need a count. Without the target flag, or with no
    // render target, nothing is cleared and the call succeeds.
    DeviceLock lock(core_->mutex());
    if ((count > 0) != (rects != nullptr))
        return D3DERR_INVALIDCALL;
    // There is no depth or stencil buffer to clear.
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        return D3DERR_INVALIDCALL;
    if (!(flags & D3DCLEAR_TARGET) || !renderTarget_)
        return D3D_OK;
    const bool backBuffer = renderTarget_ == backBuffer_;
    // On a lost device the clear is dropped, and a back buffer's frame is marked incomplete so the
    // next Present draws it whole.
    if (updateLostState()) {
        if (backBuffer)
            frame_.markIncomplete();
        return D3D_OK;
    }
    // The whole target is written over.
    if (count == 0)
        renderTarget_->dropOpaqueStart();
    if (!backBuffer) {
        // Calls kept for the back buffer that sample the target see it as
        // it was.
        if (deferring_ && frame_.samples(renderTarget_->pixels()))
            stopDeferring();
        renderTarget_->touch();
    }
    // Clears of the back buffer are recorded while deferring and queued only when not; clears of
    // any other target are always queued.
    const bool queue = !backBuffer || !deferring_;
    // The clear is queued with the drawing, in order.
    const uint32_t* queued = rasterizer_.pendingTarget();
    if (queue && queued && queued != renderTarget_->pixels())
        rasterizer_.flush();
    const SoftRasterizer::Target target = targetOf(renderTarget_);
    // A target without alpha always gets opaque pixels.
    if (renderTarget_->format() == D3DFMT_X8R8G8B8)
        color |= 0xFF000000u;
    RECT r;
    for (DWORD i = 0; i < (count == 0 ? 1 : count); ++i) {
        // A count of 0 clears the whole target; a rectangle that fails the clip is skipped.
        if (!renderTarget_->clipRect(count == 0 ? nullptr : &rects[i], &r, false))
            continue;
        if (backBuffer)
            frame_.addFill(r, color);
        if (queue)
            rasterizer_.fill(target, r.left, r.top, r.right, r.bottom, color);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// State.

HRESULT SoftDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    // Texture transforms 0 to 7 are accepted and ignored; any other kind is refused.
    DeviceLock lock(core_->mutex());
    if (!matrix)
        return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
        world_ = *matrix;
    else if (state == D3DTS_VIEW)
        view_ = *matrix;
    else if (state == D3DTS_PROJECTION)
        projection_ = *matrix;
    else if (state < D3DTS_TEXTURE0 || state > D3DTS_TEXTURE0 + 7)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT SoftDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // Any value is stored as given; only the state's range is checked.
    DeviceLock lock(core_->mutex());
    if (static_cast<DWORD>(state) >= kRenderStates)
        return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT SoftDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    DeviceLock lock(core_->mutex());
    if (!value || static_cast<DWORD>(state) >= kRenderStates)
        return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT SoftDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // Stages past 0 are accepted but keep no texture.
    DeviceLock lock(core_->mutex());
    if (stage >= kStages)
        return D3DERR_INVALIDCALL;
    if (stage != 0)
        return D3D_OK; // only stage 0 is drawn with
    rebind(texture_, static_cast<SoftTexture*>(texture));
    return D3D_OK;
}

HRESULT SoftDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    DeviceLock lock(core_->mutex());
    if (stage >= kStages || static_cast<DWORD>(type) >= kStageStates)
        return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT SoftDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    // Sixteen samplers are accepted, but only sampler 0's states are kept.
    DeviceLock lock(core_->mutex());
    if (sampler >= 16 || static_cast<DWORD>(type) >= kSamplerStates)
        return D3DERR_INVALIDCALL;
    if (sampler == 0)
        samplerStates_[type] = value;
    return D3D_OK;
}

HRESULT SoftDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    // Setting a declaration, null included, drops the FVF.
    DeviceLock lock(core_->mutex());
    rebind(declaration_, static_cast<SoftVertexDeclaration*>(declaration));
    fvf_ = 0;
    return D3D_OK;
}

HRESULT SoftDevice::SetFVF(DWORD fvf)
{
    // An FVF of 0 changes nothing; a valid one unbinds the declaration, which would otherwise win
    // in transformVertices.
    DeviceLock lock(core_->mutex());
    if (fvf == 0)
        return D3D_OK;
    SoftVertexDeclaration::Layout layout;
    if (!SoftVertexDeclaration::layoutFromFvf(fvf, &layout))
        return D3DERR_INVALIDCALL;
    rebind(declaration_, static_cast<SoftVertexDeclaration*>(nullptr));
    fvf_ = fvf;
    fvfLayout_ = layout;
    return D3D_OK;
}

HRESULT SoftDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    // Only the fixed-function pipeline exists.
    return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT SoftDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                    UINT stride)
{
    // Only stream 0 draws; other streams may only be set to null.
    DeviceLock lock(core_->mutex());
    if (streamNumber >= 16)
        return D3DERR_INVALIDCALL;
    if (streamNumber != 0)
        return streamData ? D3DERR_INVALIDCALL : D3D_OK;
    rebind(stream_, static_cast<SoftVertexBuffer*>(streamData));
    streamOffset_ = offsetInBytes;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT SoftDevice::SetIndices(IDirect3DIndexBuffer9* indexData)
{
    DeviceLock lock(core_->mutex());
    rebind(indices_, static_cast<SoftIndexBuffer*>(indexData));
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Drawing.

bool SoftDevice::primitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitives, size_t* vertices)
{
    // Converts a primitive count into vertices read: 4 triangles of a strip read 6 vertices, 4 of
    // a list 12. Point lists and unknown types are refused.
    size_t n = primitives;
    switch (type) {
    case D3DPT_LINELIST: *vertices = n * 2; return true;
    case D3DPT_LINESTRIP: *vertices = n + 1; return true;
    case D3DPT_TRIANGLELIST: *vertices = n * 3; return true;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: *vertices = n + 2; return true;
    default: return false;
    }
}

// Turns the current states into rasterizer settings; a draw is textured when either colour or
// alpha reads the texture.
bool SoftDevice::prepareDraw(SoftRasterizer::Settings* s, bool lines)
{
    if (!renderTarget_)
        return false;
    s->blend.enabled = renderStates_[D3DRS_ALPHABLENDENABLE] != 0;
    s->blend.source = renderStates_[D3DRS_SRCBLEND];
    s->blend.destination = renderStates_[D3DRS_DESTBLEND];
    s->blend.operation = renderStates_[D3DRS_BLENDOP];
    s->blend.separateAlpha = renderStates_[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    s->blend.sourceAlpha = renderStates_[D3DRS_SRCBLENDALPHA];
    s->blend.destinationAlpha = renderStates_[D3DRS_DESTBLENDALPHA];
    s->blend.operationAlpha = renderStates_[D3DRS_BLENDOPALPHA];

    const DWORD* stage = stageStates_[0];
    if (stage[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
        s->color = SourceDiffuse;
        s->alpha = SourceDiffuse;
    } else {
        s->color = operationSource(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2]);
        s->alpha = operationSource(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2]);
    }
    s->textured = s->color != SourceDiffuse || s->alpha != SourceDiffuse;
    if (texture_) {
        SoftSurface& level = texture_->level();
        // A texture without alpha passes 0xFF000000 in the view's last field, one with alpha 0.
        s->texture = TextureView{level.pixels(), level.width(), level.height(), level.width(),
                                 level.hasAlpha() ? 0u : 0xFF000000u};
    } else {
        // A stage reading a missing texture reads opaque white.
        static const uint32_t white = 0xFFFFFFFFu;
        // `white` is static, so the view's pointer outlives the call.
        s->texture = TextureView{&white, 1, 1, 1, 0};
    }
    s->magFilter = filterOf(samplerStates_[D3DSAMP_MAGFILTER]);
    s->minFilter = filterOf(samplerStates_[D3DSAMP_MINFILTER]);
    s->addressU = addressOf(samplerStates_[D3DSAMP_ADDRESSU]);
    s->addressV = addressOf(samplerStates_[D3DSAMP_ADDRESSV]);

    // Draws into the back buffer are recorded; while still deferring nothing is queued now.
    recording_ = renderTarget_ == backBuffer_;
    if (recording_) {
        if (lines) {
            // Lines are drawn at once, after what is queued: the frame is
            // drawn as it comes, and whole.
            stopDeferring();
            frame_.markIncomplete();
        }
        // The batch's settings are recorded with the version of the bound texture level, 0 when
        // none is bound.
        frame_.addTriangles(*s, texture_ ? texture_->level().version() : 0);
        if (deferring_)
            return true;
    } else {
        // Recorded calls sampling this target must first draw with what it holds now.
        if (deferring_ && frame_.samples(renderTarget_->pixels()))
            stopDeferring();
        renderTarget_->touch();
    }
    SoftRasterizer::Target target = targetOf(renderTarget_);
    // The queue draws into one target at a time, and a batch sampling its own
    // target sees everything drawn before it.
    const uint32_t* queued = rasterizer_.pendingTarget();
    if (queued && (queued != target.pixels || (s->textured && s->texture.pixels == target.pixels)))
        rasterizer_.flush();
    rasterizer_.begin(target, *s);
    return true;
}

bool SoftDevice::transformVertices(size_t first, size_t count)
{
    // A bound declaration wins over the FVF; without either, or without a position, a stream or a
    // stride, there is nothing to draw.
    const SoftVertexDeclaration::Layout* layout =
        declaration_ ? &declaration_->layout() : (fvf_ ? &fvfLayout_ : nullptr);
    if (!layout || layout->positionOffset < 0 || !stream_ || streamStride_ == 0)
        return false;
    // Every vertex must lie inside the buffer.
    size_t end = static_cast<size_t>(streamOffset_) + (first + count - 1) * streamStride_ + layout->size;
    if (count == 0 || end > stream_->size() || first + count - 1 < first)
        return false;

    // World, then view, then projection, per the row-vector product.
    const D3DMATRIX matrix = multiply(multiply(world_, view_), projection_);
    const float halfWidth = renderTarget_->width() * 0.5f;
    const float halfHeight = renderTarget_->height() * 0.5f;
    // Lit vertices without lights keep only their alpha.
    const bool unlitBlack = renderStates_[D3DRS_LIGHTING] != 0 && !layout->pretransformed;
    vertices_.resize(count);
    vertexValid_.assign(count, 1);
    const uint8_t* base = stream_->data() + streamOffset_ + first * streamStride_;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = base + i * streamStride_;
        SoftRasterizer::Vertex& v = vertices_[i];
        const uint8_t* position = p + layout->positionOffset;
        float x = readFloat(position);
        float y = readFloat(position + 4);
        if (layout->pretransformed) {
            v.x = x;
            v.y = y;
        } else {
            float z = layout->positionComponents >= 3 ? readFloat(position + 8) : 0.0f;
            float w = layout->positionComponents >= 4 ? readFloat(position + 12) : 1.0f;
            const auto& m = matrix.m;
            float cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + w * m[3][0];
            float cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + w * m[3][1];
            float cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + w * m[3][3];
            // A vertex with w of 0 or less, or not a number, is marked invalid and every primitive
            // using it is dropped; there is no clipping.
            if (!(cw > 0.0f)) {
                vertexValid_[i] = 0;
                continue;
            }
            // Maps -1..1 onto the whole target with y flipped: on a 640x480 target x 0 becomes 320
            // and y 1 becomes row 0.
            v.x = (cx / cw + 1.0f) * halfWidth;
            v.y = (1.0f - cy / cw) * halfHeight;
        }
        // Without a colour element a vertex is opaque white.
        D3DCOLOR color = 0xFFFFFFFFu;
        if (layout->colorOffset >= 0)
            std::memcpy(&color, p + layout->colorOffset, 4);
        v.a = static_cast<float>(color >> 24);
        v.r = unlitBlack ? 0.0f : static_cast<float>((color >> 16) & 0xFF);
        v.g = unlitBlack ? 0.0f : static_cast<float>((color >> 8) & 0xFF);
        v.b = unlitBlack ? 0.0f : static_cast<float>(color & 0xFF);
        v.u = v.v = 0.0f;
        if (layout->texCoordOffset >= 0) {
            v.u = readFloat(p + layout->texCoordOffset);
            if (layout->texCoordComponents >= 2)
                v.v = readFloat(p + layout->texCoordOffset + 4);
        }
    }
    return true;
}

void SoftDevice::drawPrimitives(D3DPRIMITIVETYPE type, UINT count, const uint32_t* indices, size_t indexCount)
{
    // Without indices k is the vertex itself; an index past the list, out of range or on an
    // invalid vertex gives null.
    auto vertexAt = [&](size_t k) -> const SoftRasterizer::Vertex* {
        uint32_t n = indices ? (k < indexCount ? indices[k] : kNoVertex) : static_cast<uint32_t>(k);
        if (n == kNoVertex || n >= vertices_.size() || !vertexValid_[n])
            return nullptr;
        return &vertices_[n];
    };
    for (UINT i = 0; i < count; ++i) {
        size_t k0, k1, k2 = 0;
        // Lines are drawn at once and never recorded. A fan shares vertex 0: primitive 1 uses
        // vertices 0, 2 and 3.
        bool line = type == D3DPT_LINELIST || type == D3DPT_LINESTRIP;
        switch (type) {
        case D3DPT_LINELIST: k0 = 2 * i; k1 = k0 + 1; break;
        case D3DPT_LINESTRIP: k0 = i; k1 = i + 1; break;
        case D3DPT_TRIANGLELIST: k0 = 3 * i; k1 = k0 + 1; k2 = k0 + 2; break;
        case D3DPT_TRIANGLESTRIP: k0 = i; k1 = i + 1; k2 = i + 2; break;
        default: k0 = 0; k1 = i + 1; k2 = i + 2; break; // fan
        }
        const SoftRasterizer::Vertex* a = vertexAt(k0);
        const SoftRasterizer::Vertex* b = vertexAt(k1);
        if (line) {
            if (a && b)
                rasterizer_.drawLine(*a, *b);
            continue;
        }
        const SoftRasterizer::Vertex* c = vertexAt(k2);
        if (!a || !b || !c)
            continue;
        if (recording_)
            frame_.addTriangle(*a, *b, *c);
        // Recorded triangles are drawn now only when deferring has stopped; other targets always
        // draw now.
        if (!recording_ || !deferring_)
            rasterizer_.drawTriangle(*a, *b, *c);
    }
}

HRESULT SoftDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount)
{
    DeviceLock lock(core_->mutex());
    size_t needed;
    // Needs an open scene and at least one primitive of a known type; on a lost device the draw is
    // dropped with success, and the frame marked incomplete.
    if (!inScene_ || primitiveCount == 0 || !primitiveVertexCount(primitiveType, primitiveCount, &needed))
        return D3DERR_INVALIDCALL;
    if (updateLostState()) {
        frame_.markIncomplete();
        return D3D_OK;
    }
    SoftRasterizer::Settings settings;
    const bool lines = primitiveType == D3DPT_LINELIST || primitiveType == D3DPT_LINESTRIP;
    if (!prepareDraw(&settings, lines) || !transformVertices(startVertex, needed))
        return D3DERR_INVALIDCALL;
    drawPrimitives(primitiveType, primitiveCount, nullptr, 0);
    return D3D_OK;
}

HRESULT SoftDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, int baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    DeviceLock lock(core_->mutex());
    size_t needed;
    if (!inScene_ || primitiveCount == 0 || numVertices == 0 ||
        !primitiveVertexCount(primitiveType, primitiveCount, &needed))
        return D3DERR_INVALIDCALL;
    if (updateLostState()) {
        frame_.markIncomplete();
        return D3D_OK;
    }
    // The indices read must lie inside the bound buffer.
    if (!indices_ || static_cast<size_t>(startIndex) + needed > indices_->indexCount())
        return D3DERR_INVALIDCALL;
    // Vertices base + min onwards are transformed, and each index is rebased by min: with base 10,
    // min 5 and 4 vertices, vertices 15 to 18 are transformed, index 7 draws slot 2, vertex 17,
    // and index 9 is out of range and drops its primitive.
    int64_t first = static_cast<int64_t>(baseVertexIndex) + minVertexIndex;
    SoftRasterizer::Settings settings;
    const bool lines = primitiveType == D3DPT_LINELIST || primitiveType == D3DPT_LINESTRIP;
    if (first < 0 || !prepareDraw(&settings, lines) || !transformVertices(static_cast<size_t>(first), numVertices))
        return D3DERR_INVALIDCALL;
    // Indices are relative to the transformed range; one outside it drops
    // its primitive.
    indexScratch_.resize(needed);
    for (size_t k = 0; k < needed; ++k) {
        uint32_t index = indices_->index(startIndex + k);
        indexScratch_[k] = (index >= minVertexIndex && index - minVertexIndex < numVertices) ? index - minVertexIndex
                                                                                             : kNoVertex;
    }
    drawPrimitives(primitiveType, primitiveCount, indexScratch_.data(), needed);
    return D3D_OK;
}

} // namespace SoftD3D
