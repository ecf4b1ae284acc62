// The screenshot the window layer writes of the last presented frame when the
// first window goes (a test setting).
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/user32/WindowState.h"

namespace kb2layer {

// Writes the last presented frame as a Windows bitmap.
void writeScreenshot(const std::string& file)
{
    int width = 0;
    int height = 0;
    if (!d3d9CopyLastPresentedFrame(nullptr, 0, &width, &height) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "No frame was presented: no screenshot written\n");
        return;
    }
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!d3d9CopyLastPresentedFrame(pixels.data(), pixels.size(), &width, &height))
        return;
    for (DWORD& pixel : pixels)
        pixel |= 0xFF000000u;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface || SDL_SaveBMP(surface, file.c_str()) != 0)
        std::fprintf(stderr, "Screenshot %s not written: %s\n", file.c_str(), SDL_GetError());
    if (surface)
        SDL_FreeSurface(surface);
}

} // namespace kb2layer

using namespace kb2layer;

void Kb2SetScreenshotFile(LPCSTR path)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.settingsRead = true;
    l.screenshotFile = path ? absoluteFromStart(path) : std::string();
}
