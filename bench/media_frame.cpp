// Draws a typical hidden-object frame at the manifest's window size (1024 x
// 768): a full-window background, alpha-blended item images of 40 to 160
// pixels (a third of them scaled, a quarter rotated; 150 items unless the
// first argument gives another count) and 20 text-sized quads. Three ways,
// in interleaved rounds so that a busy machine slows each alike: through the
// software Direct3D 9 device the way the renderer issues it (one indexed
// triangle list per texture, bilinear clamped sampling, blend mode 0), the
// whole engine path (the drawing context building the quads from node
// settings, the renderer drawing and presenting), and the same frame through
// SDL2's software renderer with SDL_RenderCopyEx, once with nearest and once
// with linear scaling. Prints the median milliseconds per frame of each and
// the ratios of SDL2 to the device (above 1: the device is ahead).
//
// The device draws on as many threads as the process may use CPUs; run it
// under `taskset -c 0` for the one-core figure. SDL2's renderer draws on one.
// A second argument names one of device, engine, nearest or linear to run
// alone (for a profiler). The checksums of the frames the device and the
// engine presented tell whether a change to the drawing moved any pixel.
//
// The device draws a frame like the last one not at all; here every frame
// starts with a clear whose colour alternates (hidden under the
// background), so that the device and the engine draw each frame whole, as
// SDL2 does.
#include "engine/media/Graphics.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/RendererD3D.h"
#include "bench/PresentedChecksum.h"
#include "platform/d3d9/d3d9.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kWidth = 1024;
const int kHeight = 768;
const int kDefaultItems = 150;
const int kTextQuads = 20;
const int kRounds = 5;
const double kRoundSeconds = 0.6;

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // A8R8G8B8, not premultiplied
};

// One drawn quad: an image, its four corners on the screen and a tint.
struct Quad {
    int image = 0;
    float x[4], y[4];
    uint32_t color = 0xFFFFFFFF;
    bool blend = true;
    // The same placement as node settings: the centre (or the top-left
    // corner when not centred), scale and rotation.
    float px = 0, py = 0, scale = 1, angle = 0;
    bool centred = false;
};

uint32_t g_seed = 12345;
int randomInt(int low, int high)
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return low + static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(high - low + 1));
}

Image makeBackground()
{
    Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t r = (x * 255 / kWidth) ^ ((y / 16) & 1 ? 0x20 : 0);
            uint32_t g = (y * 255 / kHeight);
            uint32_t b = ((x + y) / 4) & 0xFF;
            image.pixels[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// A coloured blob with a soft edge and a transparent surrounding.
Image makeItem(int width, int height, int index)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    const float cx = width * 0.5f, cy = height * 0.5f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float dx = (x + 0.5f - cx) / cx, dy = (y + 0.5f - cy) / cy;
            float d = std::sqrt(dx * dx + dy * dy);
            float alpha = std::min(1.0f, std::max(0.0f, (1.0f - d) * 8.0f));
            uint32_t a = static_cast<uint32_t>(alpha * 255.0f);
            uint32_t r = (index * 53 + x * 2) & 0xFF, g = (index * 97 + y * 3) & 0xFF, b = (index * 31) & 0xFF;
            image.pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// A strip of glyph-like bars with transparent gaps (a line of text).
Image makeTextLine()
{
    Image image;
    image.width = 128;
    image.height = 16;
    image.pixels.resize(128 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 128; ++x)
            image.pixels[y * 128 + x] = ((x % 8) < 5 && y > 2 && y < 13) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    return image;
}

void makeScene(std::vector<Image>& images, std::vector<Quad>& quads, int items)
{
    images.push_back(makeBackground());
    Quad background;
    background.image = 0;
    const float bx[4] = {0, kWidth, kWidth, 0}, by[4] = {0, 0, kHeight, kHeight};
    std::memcpy(background.x, bx, sizeof(bx));
    std::memcpy(background.y, by, sizeof(by));
    background.blend = false;
    quads.push_back(background);
    quads.back().px = 0;
    quads.back().py = 0;

    for (int i = 0; i < items; ++i) {
        int w = randomInt(40, 160), h = randomInt(40, 160);
        images.push_back(makeItem(w, h, i));
        Quad q;
        q.image = static_cast<int>(images.size()) - 1;
        float scale = (i % 3 == 0) ? randomInt(60, 140) / 100.0f : 1.0f;
        float angle = (i % 4 == 0) ? randomInt(-30, 30) * 3.14159265f / 180.0f : 0.0f;
        float cx = static_cast<float>(randomInt(0, kWidth)), cy = static_cast<float>(randomInt(0, kHeight));
        const float lx[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ly[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        float c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            float px = lx[k] * w * scale, py = ly[k] * h * scale;
            q.x[k] = std::floor(cx) + px * c - py * s;
            q.y[k] = std::floor(cy) + px * s + py * c;
        }
        q.px = std::floor(cx);
        q.py = std::floor(cy);
        q.scale = scale;
        q.angle = angle;
        q.centred = true;
        quads.push_back(q);
    }
    images.push_back(makeTextLine());
    for (int i = 0; i < kTextQuads; ++i) {
        Quad q;
        q.image = static_cast<int>(images.size()) - 1;
        float x = static_cast<float>(randomInt(0, kWidth - 128)), y = static_cast<float>(randomInt(0, kHeight - 16));
        const float tx[4] = {x, x + 128, x + 128, x}, ty[4] = {y, y, y + 16, y + 16};
        std::memcpy(q.x, tx, sizeof(tx));
        std::memcpy(q.y, ty, sizeof(ty));
        q.color = 0xFF202020u;
        q.px = x;
        q.py = y;
        quads.push_back(q);
    }
}

const float kU[4] = {0, 1, 1, 0};
const float kV[4] = {0, 0, 1, 1};

// A way of drawing the frame: made ready once, then drawn frame after frame.
class Contender {
public:
    virtual ~Contender() = default;
    virtual bool ready() const = 0;
    virtual void drawFrame() = 0;
};

// ---------------------------------------------------------------------------
// The software Direct3D 9 device.

class DeviceContender : public Contender {
public:
    DeviceContender(const std::vector<Image>& images, const std::vector<Quad>& quads) : quads_(quads)
    {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_)
            return;
        D3DPRESENT_PARAMETERS pp;
        std::memset(&pp, 0, sizeof(pp));
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBE0C));
        pp.Windowed = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp,
                                      &device_))) {
            device_ = nullptr;
            return;
        }
        for (const Image& image : images) {
            IDirect3DTexture9* texture = nullptr;
            device_->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                   nullptr);
            D3DLOCKED_RECT lr;
            texture->LockRect(0, &lr, nullptr, 0);
            for (int y = 0; y < image.height; ++y)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &image.pixels[y * image.width],
                            image.width * 4);
            texture->UnlockRect(0);
            textures_.push_back(texture);
        }
        const UINT capacity = static_cast<UINT>(quads.size() * 4);
        device_->CreateVertexBuffer(capacity * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                    D3DPOOL_DEFAULT, &vb_, nullptr);
        device_->CreateIndexBuffer(capacity / 4 * 6 * 4, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                   D3DPOOL_DEFAULT, &ib_, nullptr);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        device_->CreateVertexDeclaration(elements, &declaration_);
        device_->SetVertexDeclaration(declaration_);
        device_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
        device_->SetIndices(ib_);

        D3DMATRIX identity, projection;
        std::memset(&identity, 0, sizeof(identity));
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        projection = identity;
        projection._11 = 2.0f / kWidth;
        projection._22 = -2.0f / kHeight;
        projection._41 = -1.0f;
        projection._42 = 1.0f;
        device_->SetTransform(D3DTS_WORLD, &identity);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    ~DeviceContender() override
    {
        if (device_) {
            device_->SetTexture(0, nullptr);
            device_->SetStreamSource(0, nullptr, 0, 0);
            device_->SetIndices(nullptr);
            device_->SetVertexDeclaration(nullptr);
            for (IDirect3DTexture9* texture : textures_)
                texture->Release();
            if (vb_)
                vb_->Release();
            if (ib_)
                ib_->Release();
            if (declaration_)
                declaration_->Release();
            device_->Release();
        }
        if (d3d_)
            d3d_->Release();
    }

    bool ready() const override { return device_ && vb_ && ib_ && declaration_; }

    void drawFrame() override
    {
        // The drawing context's work: fill the shared buffers, then one
        // indexed list per run of equal texture and blend state.
        Vertex* v = nullptr;
        DWORD* index = nullptr;
        vb_->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_DISCARD);
        ib_->Lock(0, 0, reinterpret_cast<void**>(&index), D3DLOCK_DISCARD);
        for (size_t i = 0; i < quads_.size(); ++i) {
            const Quad& q = quads_[i];
            for (int k = 0; k < 4; ++k)
                v[i * 4 + k] = Vertex{q.x[k] - 0.5f, q.y[k] - 0.5f, 0.0f, q.color, kU[k], kV[k]};
            const DWORD base = static_cast<DWORD>(i * 4);
            const DWORD list[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            std::memcpy(index + i * 6, list, sizeof(list));
        }
        vb_->Unlock();
        ib_->Unlock();
        device_->BeginScene();
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, (frameCount_++ & 1) ? 0xFF000001u : 0xFF000000u, 1.0f, 0);
        size_t i = 0;
        while (i < quads_.size()) {
            size_t j = i + 1;
            while (j < quads_.size() && quads_[j].image == quads_[i].image && quads_[j].blend == quads_[i].blend)
                ++j;
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, quads_[i].blend);
            device_->SetTexture(0, textures_[quads_[i].image]);
            device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(i * 4),
                                          static_cast<UINT>((j - i) * 4), static_cast<UINT>(i * 6),
                                          static_cast<UINT>((j - i) * 2));
            i = j;
        }
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    const std::vector<Quad>& quads_;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::vector<IDirect3DTexture9*> textures_;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    unsigned frameCount_ = 0;
};

// ---------------------------------------------------------------------------
// The engine: node settings through the drawing context into the renderer.

// A renderer for a window that is only a handle of the frame's size.
class BenchRenderer : public Kb2::RendererD3D {
protected:
    HWND windowHandle() const override { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBE0D)); }
    void windowClientSize(int32_t& width, int32_t& height) const override
    {
        width = kWidth;
        height = kHeight;
    }
};

class EngineContender : public Contender {
public:
    EngineContender(const std::vector<Image>& images, const std::vector<Quad>& quads) : quads_(quads)
    {
        renderer_ = new BenchRenderer();
        Kb2::Renderer::setInstance(renderer_);
        renderer_->vsync = false;
        if (renderer_->initialize() != 0)
            return;
        for (const Image& image : images) {
            Kb2::ImageData* data = renderer_->createImage(image.width, image.height);
            data->lock(false);
            for (int y = 0; y < image.height; ++y)
                std::memcpy(static_cast<uint8_t*>(data->bits()) + y * data->pitch, &image.pixels[y * image.width],
                            image.width * 4);
            data->unlock();
            data->hasAlpha = &image != &images[0];
            frames_.push_back(new Kb2::ImageFrame(data));
        }
        ready_ = true;
    }

    ~EngineContender() override
    {
        if (ready_)
            renderer_->defaultGraphics->reset();
        frames_.clear();
        renderer_->releaseBuffers();
        Kb2::Renderer::releaseInstance();
    }

    bool ready() const override { return ready_; }

    void drawFrame() override
    {
        Kb2::Graphics& g = *renderer_->defaultGraphics;
        g.begin();
        g.reset();
        g.setColorPacked((frameCount_++ & 1) ? 0xFF000001u : 0xFF000000u);
        g.beginBatch(); // a clear
        for (const Quad& q : quads_) {
            g.reset();
            Kb2::ImageFrame* frame = frames_[q.image].get();
            g.setFrame(frame);
            g.setClipRect(0, 0, static_cast<float>(frame->width), static_cast<float>(frame->height));
            if (q.centred)
                g.setAnchorPointKind(4);
            g.position = Kb2::Point_t<float>(q.px, q.py);
            g.setScale(q.scale);
            g.setRotation(q.angle);
            g.setColorPacked(q.color);
            g.markDirty();
            g.draw();
        }
        if (g.end())
            renderer_->present();
    }

private:
    const std::vector<Quad>& quads_;
    BenchRenderer* renderer_ = nullptr;
    std::vector<Kb2::SmartPtr<Kb2::ImageFrame>> frames_;
    bool ready_ = false;
    unsigned frameCount_ = 0;
};

// ---------------------------------------------------------------------------
// SDL2's software renderer: each quad one SDL_RenderCopyEx, the background
// unblended, the items blended, scaled about and rotated around their
// centre, the text tinted by colour modulation.

class SdlContender : public Contender {
public:
    SdlContender(const std::vector<Image>& images, const std::vector<Quad>& quads, SDL_ScaleMode scaleMode)
        : quads_(quads)
    {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (!renderer_) {
            std::fprintf(stderr, "SDL software renderer: %s\n", SDL_GetError());
            return;
        }
        for (const Image& image : images) {
            SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                     image.width, image.height);
            SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4);
            SDL_SetTextureScaleMode(texture, scaleMode);
            textures_.push_back(texture);
            sizes_.push_back(SDL_Point{image.width, image.height});
        }
    }

    ~SdlContender() override
    {
        for (SDL_Texture* texture : textures_)
            SDL_DestroyTexture(texture);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (surface_)
            SDL_FreeSurface(surface_);
    }

    bool ready() const override { return renderer_ != nullptr; }

    void drawFrame() override
    {
        for (const Quad& q : quads_) {
            SDL_Texture* texture = textures_[q.image];
            SDL_SetTextureBlendMode(texture, q.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(texture, static_cast<Uint8>(q.color >> 16), static_cast<Uint8>(q.color >> 8),
                                   static_cast<Uint8>(q.color));
            const SDL_Point size = sizes_[q.image];
            SDL_FRect target;
            target.w = size.x * q.scale;
            target.h = size.y * q.scale;
            target.x = q.centred ? q.px - target.w * 0.5f : q.px;
            target.y = q.centred ? q.py - target.h * 0.5f : q.py;
            if (q.image == 0) {
                target = SDL_FRect{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
            }
            SDL_RenderCopyExF(renderer_, texture, nullptr, &target, q.angle * 180.0 / 3.14159265358979, nullptr,
                              SDL_FLIP_NONE);
        }
        SDL_RenderPresent(renderer_);
    }

private:
    const std::vector<Quad>& quads_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::vector<SDL_Texture*> textures_;
    std::vector<SDL_Point> sizes_;
};

// Milliseconds per frame over about kRoundSeconds of frames.
double timeRound(Contender& contender)
{
    contender.drawFrame();
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < kRoundSeconds) {
        contender.drawFrame();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return elapsed * 1000.0 / frames;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int items = argc > 1 ? std::atoi(argv[1]) : kDefaultItems;
    const std::string only = argc > 2 ? argv[2] : "";
    if (items < 0 || items > 100000 ||
        !(only.empty() || only == "device" || only == "engine" || only == "nearest" || only == "linear")) {
        std::fprintf(stderr, "usage: media_frame [item count, 0 to 100000] [device|engine|nearest|linear]\n");
        return 2;
    }
    const bool all = only.empty();
    std::vector<Image> images;
    std::vector<Quad> quads;
    makeScene(images, quads, items);

    // The engine's renderer is a process-wide instance: it runs on its own,
    // after the interleaved rounds of the others.
    std::vector<double> deviceMs, nearestMs, linearMs, engineMs;
    uint64_t deviceSum = 0, engineSum = 0;
    {
        DeviceContender device(images, quads);
        SdlContender nearest(images, quads, SDL_ScaleModeNearest);
        SdlContender linear(images, quads, SDL_ScaleModeLinear);
        if (!device.ready() || !nearest.ready() || !linear.ready()) {
            std::fprintf(stderr, "a renderer did not start\n");
            return 1;
        }
        for (int round = 0; round < kRounds; ++round) {
            if (all || only == "device") {
                deviceMs.push_back(timeRound(device));
                deviceSum = presentedChecksum();
            }
            if (all || only == "nearest")
                nearestMs.push_back(timeRound(nearest));
            if (all || only == "linear")
                linearMs.push_back(timeRound(linear));
        }
    }
    if (all || only == "engine") {
        EngineContender engine(images, quads);
        if (engine.ready()) {
            for (int round = 0; round < kRounds; ++round)
                engineMs.push_back(timeRound(engine));
            engineSum = presentedChecksum();
        }
    }
    const double d = median(deviceMs), n = median(nearestMs), l = median(linearMs), e = median(engineMs);
    std::printf("hidden-object frame %dx%d: %d quads (%d items, %d text quads, 1 background), medians of %d rounds\n",
                kWidth, kHeight, static_cast<int>(quads.size()), items, kTextQuads, kRounds);
    std::printf("software Direct3D 9 device, bilinear:  %8.2f ms per frame\n", d);
    std::printf("engine (drawing context), bilinear:    %8.2f ms per frame\n", e);
    std::printf("SDL2 SDL_RenderCopyEx, nearest:        %8.2f ms per frame\n", n);
    std::printf("SDL2 SDL_RenderCopyEx, linear:         %8.2f ms per frame\n", l);
    std::printf("ratio SDL2 nearest / device:           %8.2f\n", d > 0 ? n / d : 0.0);
    std::printf("ratio SDL2 linear / device:            %8.2f\n", d > 0 ? l / d : 0.0);
    std::printf("frame checksums: device %016llx, engine %016llx\n", static_cast<unsigned long long>(deviceSum),
                static_cast<unsigned long long>(engineSum));
    return 0;
}
