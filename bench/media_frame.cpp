// Draws a typical hidden-object frame at the manifest's window size (1024 x
// 768) as fast as possible: a full-window background, 150 alpha-blended item
// images of 40 to 160 pixels (a third of them scaled, a quarter rotated) and
// 20 text-sized quads. First through the software Direct3D 9 device the way
// the renderer issues it (one indexed triangle list per texture, bilinear
// clamped sampling, blend mode 0), then the whole engine path (the drawing
// context building the quads from node settings, the renderer drawing and
// presenting), then the same triangles through SDL2's software renderer
// (SDL_RenderGeometry into a surface). Prints frames per second for each and
// the ratio of the device to SDL2.
//
// SDL's software renderer samples its triangles with the nearest texel; the
// device filters bilinearly, as the game does.
#include "engine/media/Graphics.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/RendererD3D.h"
#include "platform/d3d9/d3d9.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kWidth = 1024;
const int kHeight = 768;
const int kItems = 150;
const int kTextQuads = 20;
const double kSeconds = 4.0;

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

void makeScene(std::vector<Image>& images, std::vector<Quad>& quads)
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

    for (int i = 0; i < kItems; ++i) {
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

// ---------------------------------------------------------------------------
// The software Direct3D 9 device.

double runDevice(const std::vector<Image>& images, const std::vector<Quad>& quads, std::vector<uint32_t>* frame)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return 0;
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
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device))) {
        d3d->Release();
        return 0;
    }
    std::vector<IDirect3DTexture9*> textures;
    for (const Image& image : images) {
        IDirect3DTexture9* texture = nullptr;
        device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT lr;
        texture->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &image.pixels[y * image.width],
                        image.width * 4);
        texture->UnlockRect(0);
        textures.push_back(texture);
    }
    const UINT capacity = 40000;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->CreateVertexBuffer(capacity * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                               &vb, nullptr);
    device->CreateIndexBuffer(capacity * 3, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                              &ib, nullptr);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    device->CreateVertexDeclaration(elements, &declaration);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device->SetIndices(ib);

    D3DMATRIX identity, projection;
    std::memset(&identity, 0, sizeof(identity));
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    projection = identity;
    projection._11 = 2.0f / kWidth;
    projection._22 = -2.0f / kHeight;
    projection._41 = -1.0f;
    projection._42 = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    auto drawFrame = [&]() {
        // The drawing context's work: fill the shared buffers, then one
        // indexed list per run of equal texture and blend state.
        Vertex* v = nullptr;
        WORD* index = nullptr;
        vb->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_DISCARD);
        ib->Lock(0, 0, reinterpret_cast<void**>(&index), D3DLOCK_DISCARD);
        for (size_t i = 0; i < quads.size(); ++i) {
            const Quad& q = quads[i];
            for (int k = 0; k < 4; ++k)
                v[i * 4 + k] = Vertex{q.x[k] - 0.5f, q.y[k] - 0.5f, 0.0f, q.color, kU[k], kV[k]};
            const WORD base = static_cast<WORD>(i * 4);
            const WORD list[6] = {base, static_cast<WORD>(base + 1), static_cast<WORD>(base + 2), base,
                                  static_cast<WORD>(base + 2), static_cast<WORD>(base + 3)};
            std::memcpy(index + i * 6, list, sizeof(list));
        }
        vb->Unlock();
        ib->Unlock();
        device->BeginScene();
        size_t i = 0;
        while (i < quads.size()) {
            size_t j = i + 1;
            while (j < quads.size() && quads[j].image == quads[i].image && quads[j].blend == quads[i].blend)
                ++j;
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, quads[i].blend);
            device->SetTexture(0, textures[quads[i].image]);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(i * 4),
                                         static_cast<UINT>((j - i) * 4), static_cast<UINT>(i * 6),
                                         static_cast<UINT>((j - i) * 2));
            i = j;
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    };

    drawFrame();
    int frames = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < kSeconds) {
        drawFrame();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (frame) {
        frame->resize(static_cast<size_t>(kWidth) * kHeight);
        int w = 0, h = 0;
        d3d9CopyLastPresentedFrame(frame->data(), frame->size(), &w, &h);
    }

    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    for (IDirect3DTexture9* texture : textures)
        texture->Release();
    vb->Release();
    ib->Release();
    declaration->Release();
    device->Release();
    d3d->Release();
    return frames / elapsed;
}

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

double runEngine(const std::vector<Image>& images, const std::vector<Quad>& quads)
{
    BenchRenderer* renderer = new BenchRenderer();
    Kb2::Renderer::setInstance(renderer);
    renderer->vsync = false;
    if (renderer->initialize() != 0) {
        renderer->releaseBuffers();
        Kb2::Renderer::releaseInstance();
        return 0;
    }
    std::vector<Kb2::SmartPtr<Kb2::ImageFrame>> frames;
    for (const Image& image : images) {
        Kb2::ImageData* data = renderer->createImage(image.width, image.height);
        data->lock(false);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(static_cast<uint8_t*>(data->bits()) + y * data->pitch, &image.pixels[y * image.width],
                        image.width * 4);
        data->unlock();
        data->hasAlpha = &image != &images[0];
        frames.push_back(new Kb2::ImageFrame(data));
    }
    Kb2::Graphics& g = *renderer->defaultGraphics;
    auto drawFrame = [&]() {
        g.begin();
        for (const Quad& q : quads) {
            g.reset();
            Kb2::ImageFrame* frame = frames[q.image].get();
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
            renderer->present();
    };
    drawFrame();
    int count = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < kSeconds) {
        drawFrame();
        ++count;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g.reset();
    frames.clear();
    renderer->releaseBuffers();
    Kb2::Renderer::releaseInstance();
    return count / elapsed;
}

// ---------------------------------------------------------------------------
// SDL2's software renderer.

double runSdl(const std::vector<Image>& images, const std::vector<Quad>& quads)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "SDL software renderer: %s\n", SDL_GetError());
        return 0;
    }
    std::vector<SDL_Texture*> textures;
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& image = images[i];
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                 image.width, image.height);
        SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        textures.push_back(texture);
    }
    std::vector<SDL_Vertex> vertices;
    const int order[6] = {0, 1, 2, 0, 2, 3};
    auto drawFrame = [&]() {
        for (const Quad& q : quads) {
            SDL_Texture* texture = textures[q.image];
            SDL_SetTextureBlendMode(texture, q.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_Vertex v[6];
            for (int k = 0; k < 6; ++k) {
                int c = order[k];
                v[k].position = SDL_FPoint{q.x[c], q.y[c]};
                v[k].color = SDL_Color{static_cast<Uint8>(q.color >> 16), static_cast<Uint8>(q.color >> 8),
                                       static_cast<Uint8>(q.color), static_cast<Uint8>(q.color >> 24)};
                v[k].tex_coord = SDL_FPoint{kU[c], kV[c]};
            }
            SDL_RenderGeometry(renderer, texture, v, 6, nullptr, 0);
        }
        SDL_RenderPresent(renderer);
    };
    drawFrame();
    int frames = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < kSeconds) {
        drawFrame();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    for (SDL_Texture* texture : textures)
        SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return frames / elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::vector<Image> images;
    std::vector<Quad> quads;
    makeScene(images, quads);
    double device = runDevice(images, quads, nullptr);
    double engine = runEngine(images, quads);
    double sdl = runSdl(images, quads);
    std::printf("hidden-object frame %dx%d: %d quads (%d items, %d text quads, 1 background)\n", kWidth, kHeight,
                static_cast<int>(quads.size()), kItems, kTextQuads);
    std::printf("software Direct3D 9 device: %8.1f fps\n", device);
    std::printf("engine (drawing context):   %8.1f fps\n", engine);
    std::printf("SDL2 software renderer:     %8.1f fps\n", sdl);
    std::printf("ratio (device / SDL2):      %8.2f\n", sdl > 0 ? device / sdl : 0.0);
    return 0;
}
