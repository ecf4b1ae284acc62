// Drawing: the Direct3D device's presented frames shown in their windows.
#include <SDL.h>

#include <cstring>
#include <thread>

#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// Whether the frame goes where the last one went: same sizes, same surface.
bool placedAsShown(const Window* w, const SDL_Surface* surface, int width, int height)
{
    return !w->shownFrame.empty() && w->shownSurface == surface && w->shownSurfaceWidth == surface->w &&
           w->shownSurfaceHeight == surface->h && w->shownWidth == width && w->shownHeight == height &&
           w->shownClientWidth == w->width && w->shownClientHeight == w->height;
}

const unsigned char* frameRow(const uint32_t* pixels, int pitch, int row)
{
    return reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * static_cast<size_t>(pitch);
}

uint32_t* shownRow(Window* w, int row)
{
    return &w->shownFrame[static_cast<size_t>(row) * static_cast<size_t>(w->shownWidth)];
}

// The rows [first, last] that differ from the frame last shown; false when
// none does.
bool changedRows(Window* w, const uint32_t* pixels, int width, int height, int pitch, int* first, int* last)
{
    const size_t bytes = static_cast<size_t>(width) * 4;
    int top = 0;
    while (top < height && std::memcmp(shownRow(w, top), frameRow(pixels, pitch, top), bytes) == 0)
        ++top;
    if (top == height)
        return false;
    int bottom = height - 1;
    while (bottom > top && std::memcmp(shownRow(w, bottom), frameRow(pixels, pitch, bottom), bytes) == 0)
        --bottom;
    *first = top;
    *last = bottom;
    return true;
}

void keepShown(Window* w, SDL_Surface* surface, const uint32_t* pixels, int width, int height, int pitch, int first,
               int last)
{
    w->shownFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    w->shownWidth = width;
    w->shownHeight = height;
    for (int row = first; row <= last; ++row)
        std::memcpy(shownRow(w, row), frameRow(pixels, pitch, row), static_cast<size_t>(width) * 4);
    w->shownClientWidth = w->width;
    w->shownClientHeight = w->height;
    w->shownSurface = surface;
    w->shownSurfaceWidth = surface->w;
    w->shownSurfaceHeight = surface->h;
}

int greatestCommonDivisor(int a, int b)
{
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Stretches the frame rows [first, last] into `target` of the surface with
// linear filtering, drawing only the destination rows they reach. Rows are
// taken in blocks that scale to a whole number of destination rows, with a
// block of context on each side, so that the rows drawn are the ones a
// stretch of the whole frame would give. The destination rows drawn go to
// `drawn`.
bool stretchRows(Window* w, SDL_Surface* frame, SDL_Surface* surface, const SDL_Rect& target, int first, int last,
                 SDL_Rect* drawn)
{
    const int height = frame->h;
    const int blocks = greatestCommonDivisor(height, target.h);
    const int sourceBlock = height / blocks;
    const int targetBlock = target.h / blocks;
    const int changedFrom = first / sourceBlock;
    const int changedTo = last / sourceBlock + 1;
    const int from = changedFrom > 0 ? changedFrom - 1 : 0;
    const int to = changedTo < blocks ? changedTo + 1 : blocks;
    SDL_Rect source{0, from * sourceBlock, frame->w, (to - from) * sourceBlock};
    SDL_Rect band{0, 0, target.w, (to - from) * targetBlock};
    if (!w->bandSurface || w->bandSurface->w < band.w || w->bandSurface->h < band.h ||
        w->bandSurface->format->format != surface->format->format) {
        if (w->bandSurface)
            SDL_FreeSurface(w->bandSurface);
        w->bandSurface = SDL_CreateRGBSurfaceWithFormat(0, target.w, target.h, 32, surface->format->format);
        if (!w->bandSurface)
            return false;
        SDL_SetSurfaceBlendMode(w->bandSurface, SDL_BLENDMODE_NONE);
    }
    if (SDL_SoftStretchLinear(frame, &source, w->bandSurface, &band) != 0)
        return false;
    SDL_Rect keep{0, (changedFrom - from) * targetBlock, target.w, (changedTo - changedFrom) * targetBlock};
    SDL_Rect placed{target.x, target.y + changedFrom * targetBlock, target.w, keep.h};
    if (SDL_BlitSurface(w->bandSurface, &keep, surface, &placed) != 0)
        return false;
    *drawn = SDL_Rect{target.x, target.y + changedFrom * targetBlock, target.w, keep.h};
    return true;
}

// The frame into the window's surface: copied where it needs no scaling,
// else stretched with linear filtering; the rest of the window black. A
// frame placed as the last one only has its changed rows drawn, and one
// like the last is not drawn at all (a still scene costs no stretching).
void showFrameOnSurface(Window* w, const uint32_t* pixels, int width, int height, int pitch)
{
    SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
    if (!surface || !surface->format || surface->format->BytesPerPixel != 4)
        return;
    const bool placedAsBefore = placedAsShown(w, surface, width, height);
    int first = 0;
    int last = height - 1;
    if (placedAsBefore && !changedRows(w, pixels, width, height, pitch, &first, &last))
        return;
    const kb2layer::ClientView view = kb2layer::fitClientArea(w->width, w->height, surface->w, surface->h);
    const SDL_Rect target{view.x, view.y, view.width, view.height};
    if (!placedAsBefore) {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        const SDL_Rect bands[4] = {{0, 0, surface->w, target.y},
                                   {0, target.y + target.h, surface->w, surface->h - target.y - target.h},
                                   {0, target.y, target.x, target.h},
                                   {target.x + target.w, target.y, surface->w - target.x - target.w, target.h}};
        for (const SDL_Rect& band : bands) {
            if (band.w > 0 && band.h > 0)
                SDL_FillRect(surface, &band, black);
        }
    }
    const Uint32 format = surface->format->format;
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    SDL_Rect drawn = target;
    if (sameLayout && target.w == width && target.h == height && target.x >= 0 && target.y >= 0 &&
        target.x + width <= surface->w && target.y + height <= surface->h) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return;
        for (int row = first; row <= last; ++row)
            std::memcpy(static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(target.y + row) * surface->pitch +
                            static_cast<size_t>(target.x) * 4,
                        frameRow(pixels, pitch, row), static_cast<size_t>(width) * 4);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        drawn = SDL_Rect{target.x, target.y + first, width, last - first + 1};
    } else {
        // The frame seen in the surface's own layout (the alpha byte is not
        // shown), so that the linear stretch, which wants one format, works.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                pitch, sameLayout ? format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        if (!frame)
            return;
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_Rect placed = target;
        if (!sameLayout || !stretchRows(w, frame, surface, target, first, last, &drawn)) {
            SDL_BlitScaled(frame, nullptr, surface, &placed);
            drawn = target;
            first = 0;
            last = height - 1;
        }
        SDL_FreeSurface(frame);
    }
    if (placedAsBefore)
        SDL_UpdateWindowSurfaceRects(w->sdl, &drawn, 1);
    else
        SDL_UpdateWindowSurface(w->sdl);
    keepShown(w, surface, pixels, width, height, pitch, placedAsBefore ? first : 0, placedAsBefore ? last : height - 1);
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
