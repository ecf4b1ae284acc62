// The window layer's state: the windows and classes it keeps, looking them
// up, and starting SDL2's video part.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "platform/user32/WindowState.h"
#include "platform/user32/SdlMemory.h"

namespace {

using namespace kb2layer;

// The folder the program started in: relative paths of the test settings
// are taken from there (the application changes folders while starting).
const std::string g_startFolder = [] {
    char buffer[4096];
    return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}();

} // namespace

namespace kb2layer {

Layer& layer()
{
    // Kept for the whole run: windows may be destroyed during static
    // destruction.
    static Layer* instance = new Layer;
    return *instance;
}

std::string absoluteFromStart(const std::string& path)
{
    if (path.empty() || path[0] == '/' || g_startFolder.empty())
        return path;
    return g_startFolder + "/" + path;
}

std::string lowerCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

Window* findWindow(HWND handle)
{
    Layer& l = layer();
    auto it = l.windows.find(handle);
    return it == l.windows.end() ? nullptr : it->second.get();
}

Window* findSdlWindow(Uint32 id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    for (auto& entry : layer().windows) {
        if (sdl && entry.second->sdl == sdl)
            return entry.second.get();
    }
    return nullptr;
}

// Starts SDL2's video part, offscreen when headless.
bool ensureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    SdlMemory::install();
    Layer& l = layer();
    l.headless = kb2layer::headlessEnvironment();
    bool chooseDriver = l.headless && !std::getenv("SDL_VIDEODRIVER");
    if (l.headless && !std::getenv("SDL_AUDIODRIVER"))
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (chooseDriver)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The application minimises a full-screen window itself when it loses
    // the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that brings the window back counts, as on the system (SDL2
    // drops it by default).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    if (chooseDriver) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
    }
    std::fprintf(stderr, "Video could not be started: %s\n", SDL_GetError());
    return false;
}

// The GL driver that a renderer loaded stays loaded until the process ends
// (it would be unloaded when the display closes): the blocks it keeps for
// good then still belong to a named library when the leak checker of a
// sanitizer build reports them at exit, so that its suppression file can
// name the driver (tools/lsan.supp).
void keepGraphicsDriversLoaded()
{
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            if (name && std::strstr(name, "_dri.so"))
                ::dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

bool headlessEnvironment()
{
    const char* headless = std::getenv("KB2_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(display && *display) && !(wayland && *wayland);
}

} // namespace kb2layer
