// Drawing: the Direct3D device's presented frames shown in their windows.
#include <SDL.h>

#include <cstring>
#include <thread>

#include "platform/user32/SdlMemory.h"
#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// The window's own surface, made at its first use; a window whose surface
// cannot be made shows its frames through SDL's software renderer instead.
SDL_Surface* windowSurface(Window* w)
{
    SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
    // The memory made ready for the surface was taken, or will not be.
    SdlMemory::dropPreparedBlock();
    if (!surface && w->surfacePresent) {
        w->surfacePresent = false;
        if (!w->renderer)
            w->renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
    }
    return surface;
}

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

// The first pixel of `count` from `from` on (stepping by `step`, 1 or -1)
// where the two rows differ; `count` when none does. Runs of pixels are
// compared whole and only a differing run is looked into.
int firstDifference(const uint32_t* a, const uint32_t* b, int from, int count, int step)
{
    const int run = 16;
    int done = 0;
    while (done < count) {
        const int n = count - done < run ? count - done : run;
        const int start = step > 0 ? from + done : from - done - (n - 1);
        if (std::memcmp(a + start, b + start, static_cast<size_t>(n) * 4) != 0) {
            for (int i = 0; i < n; ++i) {
                const int at = step > 0 ? start + i : start + n - 1 - i;
                if (a[at] != b[at])
                    return done + i;
            }
        }
        done += n;
    }
    return count;
}

// The parts of the frame inside `within` that differ from the frame last
// shown, added to `parts` as a few rectangles that cover every changed pixel
// there (none when nothing changed). Rows are looked at in strips; a strip's
// changed pixels make a rectangle, joined to the one above when that costs
// few pixels more, so that changes far apart (a moving thing at the top, a
// blinking one at the bottom) are drawn as separate small parts.
void changedParts(Window* w, const uint32_t* pixels, int pitch, const StretchRect& within,
                  std::vector<StretchRect>* parts)
{
    const int strip = 16;
    const int width = within.width;
    const size_t bytes = static_cast<size_t>(width) * 4;
    const size_t firstPart = parts->size();
    const int end = within.y + within.height;
    for (int stripTop = within.y; stripTop < end; stripTop += strip) {
        const int stripEnd = stripTop + strip < end ? stripTop + strip : end;
        int left = width;
        int right = -1;
        int top = -1;
        int bottom = -1;
        for (int row = stripTop; row < stripEnd; ++row) {
            const uint32_t* was = shownRow(w, row) + within.x;
            const uint32_t* now = reinterpret_cast<const uint32_t*>(frameRow(pixels, pitch, row)) + within.x;
            if (std::memcmp(was, now, bytes) == 0)
                continue;
            if (top < 0)
                top = row;
            bottom = row;
            // Only the columns outside those known to have changed are searched.
            const int fromLeft = firstDifference(was, now, 0, left, 1);
            if (fromLeft < left)
                left = fromLeft;
            const int beyond = width - 1 - right;
            const int fromRight = firstDifference(was, now, width - 1, beyond, -1);
            if (fromRight < beyond)
                right = width - 1 - fromRight;
        }
        if (top < 0)
            continue;
        const StretchRect changed{within.x + left, top, right - left + 1, bottom - top + 1};
        if (parts->size() > firstPart) {
            StretchRect& last = parts->back();
            const int unionLeft = last.x < changed.x ? last.x : changed.x;
            const int unionRight = last.x + last.width > changed.x + changed.width ? last.x + last.width
                                                                                     : changed.x + changed.width;
            const int64_t unionArea = static_cast<int64_t>(unionRight - unionLeft) * (changed.y + changed.height - last.y);
            const int64_t apart = static_cast<int64_t>(last.width) * last.height +
                                  static_cast<int64_t>(changed.width) * changed.height;
            if (unionArea <= apart + static_cast<int64_t>(strip) * 64) {
                last = StretchRect{unionLeft, last.y, unionRight - unionLeft, changed.y + changed.height - last.y};
                continue;
            }
        }
        parts->push_back(changed);
    }
}

// The parts of the frame that differ from the frame last shown. Where the
// device told the rectangles outside which nothing changed (`changed`, not
// null), only those are looked into.
void changedParts(Window* w, const uint32_t* pixels, int width, int height, int pitch, const RECT* changed,
                  int changedCount, std::vector<StretchRect>* parts)
{
    parts->clear();
    if (!changed) {
        changedParts(w, pixels, pitch, StretchRect{0, 0, width, height}, parts);
        return;
    }
    for (int i = 0; i < changedCount; ++i) {
        const LONG left = changed[i].left > 0 ? changed[i].left : 0;
        const LONG top = changed[i].top > 0 ? changed[i].top : 0;
        const LONG right = changed[i].right < width ? changed[i].right : width;
        const LONG bottom = changed[i].bottom < height ? changed[i].bottom : height;
        if (left < right && top < bottom)
            changedParts(w, pixels, pitch,
                         StretchRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                     static_cast<int>(bottom - top)},
                         parts);
    }
}

void keepShown(Window* w, SDL_Surface* surface, const uint32_t* pixels, int width, int height, int pitch,
               const std::vector<StretchRect>& parts)
{
    if (!w->shownFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height))) {
        forgetShownFrame(w); // nothing kept: the next frame is drawn whole
        return;
    }
    w->shownWidth = width;
    w->shownHeight = height;
    for (const StretchRect& part : parts) {
        for (int row = part.y; row < part.y + part.height; ++row)
            std::memcpy(shownRow(w, row) + part.x, reinterpret_cast<const uint32_t*>(frameRow(pixels, pitch, row)) + part.x,
                        static_cast<size_t>(part.width) * 4);
    }
    w->shownClientWidth = w->width;
    w->shownClientHeight = w->height;
    w->shownSurface = surface;
    w->shownSurfaceWidth = surface->w;
    w->shownSurfaceHeight = surface->h;
}

// Stretches the changed parts of the frame into `target` of the surface with
// linear filtering, drawing only the target pixels they reach (added to
// `drawn`), which come out as a stretch of the whole frame gives them.
bool stretchParts(Window* w, const uint32_t* pixels, int width, int height, int pitch, SDL_Surface* surface,
                  const SDL_Rect& target, const std::vector<StretchRect>& parts, std::vector<SDL_Rect>* drawn)
{
    if (target.x < 0 || target.y < 0 || target.x + target.w > surface->w || target.y + target.h > surface->h)
        return false;
    if (!w->stretch || w->stretchSourceWidth != width || w->stretchSourceHeight != height ||
        w->stretchTargetWidth != target.w || w->stretchTargetHeight != target.h) {
        w->stretch = std::make_unique<LinearStretch>(width, height, target.w, target.h);
        w->stretchSourceWidth = width;
        w->stretchSourceHeight = height;
        w->stretchTargetWidth = target.w;
        w->stretchTargetHeight = target.h;
    }
    if (!w->stretch->valid())
        return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    uint32_t* origin = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                   static_cast<size_t>(target.y) * surface->pitch) +
                       target.x;
    for (const StretchRect& part : parts) {
        const StretchRect reach = w->stretch->reach(part);
        w->stretch->draw(pixels, pitch, origin, surface->pitch, reach);
        drawn->push_back(SDL_Rect{target.x + reach.x, target.y + reach.y, reach.width, reach.height});
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return true;
}

// The frame into the window's surface: copied where it needs no scaling,
// else stretched with linear filtering; the rest of the window black. A
// frame placed as the last one only has the parts that changed drawn and
// sent to the display, and one like the last is not drawn at all (a still
// scene costs no stretching). A frame that is not shown leaves none kept, as
// the kept one no longer is the frame the next one's `changed` start from.
void showFrameOnSurface(Window* w, SDL_Surface* surface, const uint32_t* pixels, int width, int height, int pitch,
                        const RECT* changed, int changedCount)
{
    if (!surface->format || surface->format->BytesPerPixel != 4) {
        forgetShownFrame(w);
        return;
    }
    const bool placedAsBefore = placedAsShown(w, surface, width, height);
    std::vector<StretchRect>& parts = w->changedParts;
    if (placedAsBefore) {
        changedParts(w, pixels, width, height, pitch, changed, changedCount, &parts);
        if (parts.empty())
            return;
    } else {
        parts.assign(1, StretchRect{0, 0, width, height});
    }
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
    std::vector<SDL_Rect>& drawn = w->drawnRects;
    drawn.clear();
    if (sameLayout && target.w == width && target.h == height && target.x >= 0 && target.y >= 0 &&
        target.x + width <= surface->w && target.y + height <= surface->h) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            forgetShownFrame(w);
            return;
        }
        for (const StretchRect& part : parts) {
            for (int row = part.y; row < part.y + part.height; ++row)
                std::memcpy(static_cast<unsigned char*>(surface->pixels) +
                                static_cast<size_t>(target.y + row) * surface->pitch +
                                static_cast<size_t>(target.x + part.x) * 4,
                            reinterpret_cast<const uint32_t*>(frameRow(pixels, pitch, row)) + part.x,
                            static_cast<size_t>(part.width) * 4);
            drawn.push_back(SDL_Rect{target.x + part.x, target.y + part.y, part.width, part.height});
        }
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    } else if (!sameLayout || !stretchParts(w, pixels, width, height, pitch, surface, target, parts, &drawn)) {
        // Another layout: SDL2 converts and stretches the whole frame.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                pitch, SDL_PIXELFORMAT_ARGB8888);
        if (!frame) {
            forgetShownFrame(w);
            return;
        }
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_Rect placed = target;
        SDL_BlitScaled(frame, nullptr, surface, &placed);
        SDL_FreeSurface(frame);
        drawn.assign(1, target);
        parts.assign(1, StretchRect{0, 0, width, height});
    }
    if (placedAsBefore)
        SDL_UpdateWindowSurfaceRects(w->sdl, drawn.data(), static_cast<int>(drawn.size()));
    else
        SDL_UpdateWindowSurface(w->sdl);
    keepShown(w, surface, pixels, width, height, pitch, parts);
}

// Brings the window's texture up to the frame: only the rectangles `changed`
// (when not null) while it holds the frame they start from.
void uploadFrame(Window* w, const uint32_t* pixels, int width, int height, int pitch, const RECT* changed,
                 int changedCount)
{
    bool uploaded = true;
    if (changed && w->textureHoldsFrame) {
        for (int i = 0; i < changedCount; ++i) {
            const LONG left = changed[i].left > 0 ? changed[i].left : 0;
            const LONG top = changed[i].top > 0 ? changed[i].top : 0;
            const LONG right = changed[i].right < width ? changed[i].right : width;
            const LONG bottom = changed[i].bottom < height ? changed[i].bottom : height;
            if (left >= right || top >= bottom)
                continue;
            const SDL_Rect rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                static_cast<int>(bottom - top)};
            uploaded = SDL_UpdateTexture(w->texture, &rect, frameRow(pixels, pitch, rect.y) + rect.x * 4, pitch) == 0 &&
                       uploaded;
        }
    } else {
        uploaded = SDL_UpdateTexture(w->texture, nullptr, pixels, pitch) == 0;
    }
    w->textureHoldsFrame = uploaded;
}

void showFrame(Window* w, const uint32_t* pixels, int width, int height, int pitch, const RECT* changed,
               int changedCount)
{
    if (w->surfacePresent && width > 0 && height > 0) {
        if (SDL_Surface* surface = windowSurface(w)) {
            showFrameOnSurface(w, surface, pixels, width, height, pitch, changed, changedCount);
            return;
        }
    }
    forgetShownFrame(w);
    if (!w->renderer || width <= 0 || height <= 0) {
        w->textureHoldsFrame = false;
        return;
    }
    if (!w->texture || w->textureWidth != width || w->textureHeight != height) {
        if (w->texture)
            SDL_DestroyTexture(w->texture);
        w->textureHoldsFrame = false;
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                       height);
        w->textureWidth = width;
        w->textureHeight = height;
        if (!w->texture)
            return;
        SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(w->texture, SDL_ScaleModeLinear);
    }
    uploadFrame(w, pixels, width, height, pitch, changed, changedCount);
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
    w->shownFrame.resize(0);
    w->shownSurface = nullptr;
}

void fillBlack(Window* w)
{
    forgetShownFrame(w);
    if (w->surfacePresent) {
        SDL_Surface* surface = windowSurface(w);
        if (surface) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(w->sdl);
            return;
        }
    }
    if (!w->renderer)
        return;
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderPresent(w->renderer);
}

// The Direct3D device's frames for one window (context: the handle).
void presentSink(void* context, const DWORD* pixels, int width, int height, int pitch, UINT, const RECT* changed,
                 int changedCount)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(static_cast<HWND>(context));
    if (!w)
        return;
    if (std::this_thread::get_id() == w->thread) {
        showFrame(w, pixels, width, height, pitch, changed, changedCount);
        return;
    }
    // Shown later, whole: the window no longer holds the frame the next
    // one's changes start from.
    forgetShownFrame(w);
    w->textureHoldsFrame = false;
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
        showFrame(w, w->pendingFrame.data(), w->pendingWidth, w->pendingHeight, w->pendingWidth * 4, nullptr, 0);
        w->pendingFrame.clear();
    }
}

} // namespace kb2layer
