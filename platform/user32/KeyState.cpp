// Key state over SDL's keyboard state, or a provider that tests install.
#include <SDL.h>

#include <mutex>

#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"

namespace {

std::mutex g_providerMutex;
Kb2KeyStateProvider g_provider = nullptr;
void* g_providerContext = nullptr;

// The SDL scancodes of a virtual key (up to two: either side of a modifier).
int scancodesOf(int vk, SDL_Scancode out[2])
{
    auto one = [&](SDL_Scancode s) { out[0] = s; return 1; };
    auto two = [&](SDL_Scancode a, SDL_Scancode b) { out[0] = a; out[1] = b; return 2; };
    if (vk >= 'A' && vk <= 'Z')
        return one(static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A')));
    if (vk == '0')
        return one(SDL_SCANCODE_0);
    if (vk >= '1' && vk <= '9')
        return one(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (vk - '1')));
    if (vk == VK_NUMPAD0)
        return one(SDL_SCANCODE_KP_0);
    if (vk > VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return one(static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (vk - VK_NUMPAD0 - 1)));
    if (vk >= VK_F1 && vk < VK_F1 + 12)
        return one(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - VK_F1)));
    if (vk >= VK_F1 + 12 && vk <= VK_F24)
        return one(static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + (vk - VK_F1 - 12)));
    switch (vk) {
    case VK_BACK: return one(SDL_SCANCODE_BACKSPACE);
    case VK_TAB: return one(SDL_SCANCODE_TAB);
    case VK_RETURN: return two(SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER);
    case VK_SHIFT: return two(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
    case VK_CONTROL: return two(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
    case VK_MENU: return two(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
    case VK_PAUSE: return one(SDL_SCANCODE_PAUSE);
    case VK_CAPITAL: return one(SDL_SCANCODE_CAPSLOCK);
    case VK_ESCAPE: return one(SDL_SCANCODE_ESCAPE);
    case VK_SPACE: return one(SDL_SCANCODE_SPACE);
    case VK_PRIOR: return one(SDL_SCANCODE_PAGEUP);
    case VK_NEXT: return one(SDL_SCANCODE_PAGEDOWN);
    case VK_END: return one(SDL_SCANCODE_END);
    case VK_HOME: return one(SDL_SCANCODE_HOME);
    case VK_LEFT: return one(SDL_SCANCODE_LEFT);
    case VK_UP: return one(SDL_SCANCODE_UP);
    case VK_RIGHT: return one(SDL_SCANCODE_RIGHT);
    case VK_DOWN: return one(SDL_SCANCODE_DOWN);
    case VK_INSERT: return one(SDL_SCANCODE_INSERT);
    case VK_DELETE: return one(SDL_SCANCODE_DELETE);
    case VK_LWIN: return one(SDL_SCANCODE_LGUI);
    case VK_RWIN: return one(SDL_SCANCODE_RGUI);
    case VK_APPS: return one(SDL_SCANCODE_APPLICATION);
    case VK_MULTIPLY: return one(SDL_SCANCODE_KP_MULTIPLY);
    case VK_ADD: return one(SDL_SCANCODE_KP_PLUS);
    case VK_SEPARATOR: return one(SDL_SCANCODE_KP_COMMA);
    case VK_SUBTRACT: return one(SDL_SCANCODE_KP_MINUS);
    case VK_DECIMAL: return one(SDL_SCANCODE_KP_PERIOD);
    case VK_DIVIDE: return one(SDL_SCANCODE_KP_DIVIDE);
    case VK_NUMLOCK: return one(SDL_SCANCODE_NUMLOCKCLEAR);
    case VK_SCROLL: return one(SDL_SCANCODE_SCROLLLOCK);
    case VK_LSHIFT: return one(SDL_SCANCODE_LSHIFT);
    case VK_RSHIFT: return one(SDL_SCANCODE_RSHIFT);
    case VK_LCONTROL: return one(SDL_SCANCODE_LCTRL);
    case VK_RCONTROL: return one(SDL_SCANCODE_RCTRL);
    case VK_LMENU: return one(SDL_SCANCODE_LALT);
    case VK_RMENU: return one(SDL_SCANCODE_RALT);
    case VK_OEM_PLUS: return one(SDL_SCANCODE_EQUALS);
    case VK_OEM_COMMA: return one(SDL_SCANCODE_COMMA);
    case VK_OEM_MINUS: return one(SDL_SCANCODE_MINUS);
    case VK_OEM_PERIOD: return one(SDL_SCANCODE_PERIOD);
    default: return 0;
    }
}

SHORT sdlKeyState(int vk)
{
    // Keys the window layer played back from an input file are not in
    // SDL's keyboard state.
    bool layerHeld = kb2layer::windowLayerKeyHeld(vk);
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return static_cast<SHORT>(layerHeld ? 0xFF80 : 0);
    SDL_Scancode codes[2];
    int count = scancodesOf(vk, codes);
    int keys = 0;
    const Uint8* state = SDL_GetKeyboardState(&keys);
    bool down = layerHeld;
    for (int i = 0; i < count; ++i) {
        if (state && codes[i] < keys && state[codes[i]])
            down = true;
    }
    SDL_Keymod mods = SDL_GetModState();
    bool toggled = (vk == VK_CAPITAL && (mods & KMOD_CAPS)) || (vk == VK_NUMLOCK && (mods & KMOD_NUM)) ||
                   (vk == VK_SCROLL && (mods & KMOD_SCROLL));
    return static_cast<SHORT>((down ? 0xFF80 : 0) | (toggled ? 1 : 0));
}

} // namespace

Kb2KeyStateProvider Kb2SetKeyStateProvider(Kb2KeyStateProvider provider, void* context)
{
    std::lock_guard<std::mutex> lock(g_providerMutex);
    Kb2KeyStateProvider previous = g_provider;
    g_provider = provider;
    g_providerContext = context;
    return previous;
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    Kb2KeyStateProvider provider;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_providerMutex);
        provider = g_provider;
        context = g_providerContext;
    }
    if (provider)
        return provider(virtualKey, context);
    return sdlKeyState(virtualKey);
}
