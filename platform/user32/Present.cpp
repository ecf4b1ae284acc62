// Drawing: the Direct3D device's presented frames shown in their windows.
#include <SDL.h>

#include <cstring>
#include <thread>

#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

void showFrame(Window* w, const uint32_t* pixels, int width, int height, int pitch)
{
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

void fillBlack(Window* w)
{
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
