// Drawing: the Direct3D device's presented frames shown in their windows.
#include <SDL.h>

#include <cstring>
#include <thread>

#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// Whether the frame is the one last shown in this surface, placed alike.
bool sameAsShown(const Window* w, const SDL_Surface* surface, const uint32_t* pixels, int width, int height, int pitch)
{
    if (w->shownFrame.empty() || w->shownSurface != surface || w->shownSurfaceWidth != surface->w ||
        w->shownSurfaceHeight != surface->h || w->shownWidth != width || w->shownHeight != height ||
        w->shownClientWidth != w->width || w->shownClientHeight != w->height)
        return false;
    for (int row = 0; row < height; ++row) {
        if (std::memcmp(&w->shownFrame[static_cast<size_t>(row) * static_cast<size_t>(width)],
                        reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * pitch,
                        static_cast<size_t>(width) * 4) != 0)
            return false;
    }
    return true;
}

void keepShown(Window* w, SDL_Surface* surface, const uint32_t* pixels, int width, int height, int pitch)
{
    w->shownFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(&w->shownFrame[static_cast<size_t>(row) * static_cast<size_t>(width)],
                    reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * pitch,
                    static_cast<size_t>(width) * 4);
    w->shownWidth = width;
    w->shownHeight = height;
    w->shownClientWidth = w->width;
    w->shownClientHeight = w->height;
    w->shownSurface = surface;
    w->shownSurfaceWidth = surface->w;
    w->shownSurfaceHeight = surface->h;
}

// The frame into the window's surface: copied where it needs no scaling,
// else stretched with linear filtering; the rest of the window black.
void showFrameOnSurface(Window* w, const uint32_t* pixels, int width, int height, int pitch)
{
    SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
    if (!surface || !surface->format || surface->format->BytesPerPixel != 4)
        return;
    if (sameAsShown(w, surface, pixels, width, height, pitch))
        return;
    const kb2layer::ClientView view = kb2layer::fitClientArea(w->width, w->height, surface->w, surface->h);
    const SDL_Rect target{view.x, view.y, view.width, view.height};
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bands[4] = {{0, 0, surface->w, target.y},
                               {0, target.y + target.h, surface->w, surface->h - target.y - target.h},
                               {0, target.y, target.x, target.h},
                               {target.x + target.w, target.y, surface->w - target.x - target.w, target.h}};
    for (const SDL_Rect& band : bands) {
        if (band.w > 0 && band.h > 0)
            SDL_FillRect(surface, &band, black);
    }
    const Uint32 format = surface->format->format;
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    if (sameLayout && target.w == width && target.h == height && target.x >= 0 && target.y >= 0 &&
        target.x + width <= surface->w && target.y + height <= surface->h) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return;
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(target.y + row) * surface->pitch +
                            static_cast<size_t>(target.x) * 4,
                        reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * pitch,
                        static_cast<size_t>(width) * 4);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    } else {
        // The frame seen in the surface's own layout (the alpha byte is not
        // shown), so that the linear stretch, which wants one format, works.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                pitch, sameLayout ? format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        if (!frame)
            return;
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_Rect placed = target;
        if (!sameLayout || SDL_SoftStretchLinear(frame, nullptr, surface, &placed) != 0)
            SDL_BlitScaled(frame, nullptr, surface, &placed);
        SDL_FreeSurface(frame);
    }
    SDL_UpdateWindowSurface(w->sdl);
    keepShown(w, surface, pixels, width, height, pitch);
}

void showFrame(Window* w, const uint32_t* pixels, int width, int height, int pitch)
{
    if (w->surfacePresent && width > 0 && height > 0) {
        showFrameOnSurface(w, pixels, width, height, pitch);
        return;
    }
    if (!w->renderer || width <= 0 || height <= 0)
        return;
    if (!w->texture || w->textureWidth != width || w->textureHeight != height) {
        if (w->texture)
            SDL_DestroyTexture(w->texture);
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                       height);
        w->textureWidth = width;
        w->textureHeight = height;
        if (!w->texture)
            return;
        SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(w->texture, SDL_ScaleModeLinear);
    }
    SDL_UpdateTexture(w->texture, nullptr, pixels, pitch);
    // The frame fills the client area (stretched, should the back buffer
    // have another size), shown where the client area lies in the window's
    // output; the rest is black.
    int outputWidth = 0, outputHeight = 0;
    if (SDL_GetRendererOutputSize(w->renderer, &outputWidth, &outputHeight) != 0)
        SDL_GetWindowSize(w->sdl, &outputWidth, &outputHeight);
    const kb2layer::ClientView view = kb2layer::fitClientArea(w->width, w->height, outputWidth, outputHeight);
    const SDL_Rect target{view.x, view.y, view.width, view.height};
    SDL_RenderSetViewport(w->renderer, nullptr);
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderCopy(w->renderer, w->texture, nullptr, &target);
    SDL_RenderPresent(w->renderer);
}

} // namespace

namespace kb2layer {

// Whether a renderer draws in software (SDL's own, or GL emulated on the
// processor, as under a virtual X server): then the window surface is cheaper.
bool rendersInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    if (info.flags & SDL_RENDERER_SOFTWARE)
        return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    // The renderer's context is current after it was made.
    typedef const unsigned char* (*GetString)(unsigned int);
    GetString getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int glRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
    if (!name)
        return false;
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software") ||
           std::strstr(name, "swrast");
}

void forgetShownFrame(Window* w)
{
    w->shownFrame.clear();
    w->shownSurface = nullptr;
}

void fillBlack(Window* w)
{
    forgetShownFrame(w);
    if (w->surfacePresent) {
        SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
        if (surface) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(w->sdl);
        }
        return;
    }
    if (!w->renderer)
        return;
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderPresent(w->renderer);
}

// The Direct3D device's frames for one window (context: the handle).
void presentSink(void* context, const DWORD* pixels, int width, int height, int pitch, UINT)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(static_cast<HWND>(context));
    if (!w)
        return;
    if (std::this_thread::get_id() == w->thread) {
        showFrame(w, pixels, width, height, pitch);
        return;
    }
    w->pendingWidth = width;
    w->pendingHeight = height;
    w->pendingFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(&w->pendingFrame[static_cast<size_t>(row) * static_cast<size_t>(width)],
                    reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * static_cast<size_t>(pitch),
                    static_cast<size_t>(width) * 4);
}

void showPendingFrames()
{
    for (auto& entry : layer().windows) {
        Window* w = entry.second.get();
        if (w->pendingFrame.empty() || std::this_thread::get_id() != w->thread)
            continue;
        showFrame(w, w->pendingFrame.data(), w->pendingWidth, w->pendingHeight, w->pendingWidth * 4);
        w->pendingFrame.clear();
    }
}

} // namespace kb2layer
