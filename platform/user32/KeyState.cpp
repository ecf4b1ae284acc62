// Key state over SDL's keyboard state, or a provider that tests install.
#include <SDL.h>

#include "platform/kernel32/LayerSupport.h"
#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"

namespace {

kb2layer::HookSlot<Kb2KeyStateProvider> g_provider;

// The SDL scancodes of each virtual key (up to two: either side of a
// modifier, or both Return keys), made once from the window layer's mapping
// of scancodes to virtual keys.
struct ScancodeTable {
    SDL_Scancode codes[256][2];
    int count[256];
};

const ScancodeTable& scancodeTable()
{
    static const ScancodeTable table = [] {
        ScancodeTable made{};
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
            for (int vk : {kb2layer::virtualKeyOfScancode(code), kb2layer::sideKeyOfScancode(code)}) {
                if (vk > 0 && vk < 256 && made.count[vk] < 2)
                    made.codes[vk][made.count[vk]++] = static_cast<SDL_Scancode>(code);
            }
        }
        return made;
    }();
    return table;
}

SHORT sdlKeyState(int vk)
{
    // Keys the window layer played back from an input file are not in
    // SDL's keyboard state.
    bool layerHeld = kb2layer::windowLayerKeyHeld(vk);
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return static_cast<SHORT>(layerHeld ? 0xFF80 : 0);
    int keys = 0;
    const Uint8* state = SDL_GetKeyboardState(&keys);
    bool down = layerHeld;
    if (vk > 0 && vk < 256) {
        const ScancodeTable& table = scancodeTable();
        for (int i = 0; i < table.count[vk]; ++i) {
            if (state && table.codes[vk][i] < keys && state[table.codes[vk][i]])
                down = true;
        }
    }
    SDL_Keymod mods = SDL_GetModState();
    bool toggled = (vk == VK_CAPITAL && (mods & KMOD_CAPS)) || (vk == VK_NUMLOCK && (mods & KMOD_NUM)) ||
                   (vk == VK_SCROLL && (mods & KMOD_SCROLL));
    return static_cast<SHORT>((down ? 0xFF80 : 0) | (toggled ? 1 : 0));
}

} // namespace

Kb2KeyStateProvider Kb2SetKeyStateProvider(Kb2KeyStateProvider provider, void* context)
{
    return g_provider.install(provider, context);
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    void* context = nullptr;
    Kb2KeyStateProvider provider = g_provider.current(context);
    if (provider)
        return provider(virtualKey, context);
    return sdlKeyState(virtualKey);
}
