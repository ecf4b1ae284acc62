// Messages from SDL2's events: mouse, wheel, keys, text, dropped files and
// window events become the messages the window procedures get.
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kernel32/LayerSupport.h"
#include "platform/user32/WindowState.h"
#include "platform/winmm/winmm.h"

namespace {

using namespace kb2layer;

// Maps an SDL scancode, which names a physical key, to a Windows virtual key; 0 means the key has
// no virtual key, and postKey drops it.
int virtualKeyOf(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return 'A' + (code - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, so 0 is matched in the switch below; the
    // keypad's 0 is handled the same way.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return '1' + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return VK_F1 + (code - SDL_SCANCODE_F1);
    // F13 to F24 continue after F12, so F13 gives VK_F1 + 12.
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (code - SDL_SCANCODE_F13);
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    // Both sides of a modifier give the generic key here; sideKeyOf gives the side-specific one.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_COMMA: return VK_SEPARATOR;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    default: return 0;
    }
}

// The side-specific virtual key of a modifier scancode, else 0.
int sideKeyOf(SDL_Scancode code)
{
    switch (code) {
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    default: return 0;
    }
}

// The keys that set the extended-key bit, bit 24, of a keystroke's lParam.
bool isExtended(SDL_Scancode code)
{
    switch (code) {
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR: return true;
    default: return false;
    }
}

// The wParam of mouse messages: the held buttons' MK_ flags from mouseButtons, plus MK_SHIFT and
// MK_CONTROL from the held keys.
WPARAM mouseKeyState()
{
    Layer& l = layer();
    WPARAM flags = l.mouseButtons;
    if (l.held[VK_SHIFT])
        flags |= MK_SHIFT;
    if (l.held[VK_CONTROL])
        flags |= MK_CONTROL;
    return flags;
}

// An event without a known window goes to the layer's first window; the result is null when no
// window exists.
HWND targetOf(Window* window)
{
    Layer& l = layer();
    if (window)
        return window->handle;
    return l.firstWindow;
}

// Mouse messages while captured go to the capturing window.
HWND mouseTarget(Window* window)
{
    Layer& l = layer();
    return l.capture ? l.capture : targetOf(window);
}

// The gathered names are taken out first, so the list is cleared even when the drop is ignored: no
// files, no target, or a window that does not accept files.
void finishDrop(Window* window)
{
    Layer& l = layer();
    std::vector<std::string> files;
    files.swap(l.dropping);
    HWND target = targetOf(window);
    Window* w = findWindow(target);
    if (files.empty() || !w || !w->acceptFiles)
        return;
    // The Drop stays in the layer's drop set until DragFinish deletes it; its point is the last
    // mouse position recorded in client coordinates.
    Drop* drop = new Drop;
    drop->files = files;
    drop->point.x = l.mouseX;
    drop->point.y = l.mouseY;
    l.drops.insert(drop);
    post(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

// Activates the window unless it is active already (a click that brought
// it back was reported before the focus).
void activate(Window* w, WPARAM state)
{
    if (w->active)
        return;
    w->active = true;
    post(w->handle, WM_ACTIVATE, state, 0);
}

// A position in the SDL2 window (of the event, else the first window) as a
// client-area position.
void windowToClient(Window* window, int& x, int& y)
{
    // Without any window, the coordinates are left as they are.
    Window* w = window ? window : findWindow(layer().firstWindow);
    if (!w)
        return;
    // Maps the position through viewInWindow, which places the client area inside the SDL2
    // window's actual size.
    kb2layer::areaToClient(viewInWindow(w), w->width, w->height, x, y, x, y);
}

} // namespace

namespace kb2layer {

// Appends to the layer's queue without taking the layer's lock. The time comes from timeGetTime,
// and the point is the cursor's screen position at posting.
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    msg.pt = cursorOnScreen();
    layer().queue.push_back(msg);
}

// Records the target and the position that postWheel and finishDrop use later.
void postMouseMove(Window* window, int x, int y)
{
    Layer& l = layer();
    HWND target = mouseTarget(window);
    if (!target)
        return;
    l.mouseWindow = target;
    l.mouseX = x;
    l.mouseY = y;
    post(target, WM_MOUSEMOVE, mouseKeyState(), MAKELPARAM(x, y));
}

void postButton(Window* window, int button, bool down, int clicks, int x, int y)
{
    Layer& l = layer();
    HWND target = mouseTarget(window);
    Window* w = findWindow(target);
    if (!w)
        return;
    // Any button other than left and right is taken as middle; translate passes only these three.
    UINT flag = button == SDL_BUTTON_LEFT ? MK_LBUTTON : button == SDL_BUTTON_RIGHT ? MK_RBUTTON : MK_MBUTTON;
    UINT base = button == SDL_BUTTON_LEFT ? WM_LBUTTONDOWN : button == SDL_BUTTON_RIGHT ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    if (down)
        l.mouseButtons |= flag;
    else
        l.mouseButtons &= ~flag;
    l.mouseWindow = target;
    l.mouseX = x;
    l.mouseY = y;
    UINT message = base + 1; // up
    // base is the press, base + 1 the release and base + 2 the double click. A double click needs
    // an even click count of 2 or more and CS_DBLCLKS on the class, so 2 or 4 clicks give a double
    // click and 3 a plain press.
    if (down)
        message = (clicks >= 2 && clicks % 2 == 0 && (w->classStyle & CS_DBLCLKS)) ? base + 2 : base;
    // A press on an inactive window activates it first, as on the system;
    // X11 may report the focus only after the press.
    if (down)
        activate(w, WA_CLICKACTIVE);
    post(target, message, mouseKeyState(), MAKELPARAM(x, y));
}

void postWheel(Window* window, int notches)
{
    Layer& l = layer();
    HWND target = targetOf(window);
    Window* w = findWindow(target);
    if (!w || notches == 0)
        return;
    // Notches are clamped so the delta fits the signed 16-bit high word: with WHEEL_DELTA 120 the
    // limits are -273 and 273 notches, and 3 notches give 360.
    int delta = std::max(-32768 / WHEEL_DELTA, std::min(32767 / WHEEL_DELTA, notches)) * WHEEL_DELTA;
    // The position is the last recorded client position, offset by the window's stored x and y.
    post(target, WM_MOUSEWHEEL, MAKEWPARAM(mouseKeyState(), delta), MAKELPARAM(l.mouseX + w->x, l.mouseY + w->y));
}

void postKey(Window* window, SDL_Scancode code, bool down, bool repeat)
{
    Layer& l = layer();
    int vk = virtualKeyOf(code);
    HWND target = targetOf(window);
    // Keys without a virtual key, or with no window to get them, are dropped before any held state
    // changes.
    if (vk == 0 || !target)
        return;
    // Read before the update, for the previous-state bit.
    bool wasDown = l.held[vk];
    l.held[vk] = down;
    if (int side = sideKeyOf(code)) {
        l.held[side] = down;
        // The generic key stays held while the other side is.
        int other = side ^ 1;
        if (!down && l.held[other])
            l.held[vk] = true;
    }
    // Alt held, or Alt itself, chooses the system messages. A released Alt still gives
    // WM_SYSKEYUP, although its held flag was just cleared.
    bool alt = l.held[VK_MENU] || vk == VK_MENU;
    // The low word is the repeat count, 1 for an auto-repeat press and 0 otherwise. Bits 16 to 23
    // take the SDL scancode's low byte.
    LPARAM lParam = (down && repeat) ? 1 : 0;
    lParam |= static_cast<LPARAM>(code & 0xFF) << 16;
    if (isExtended(code))
        lParam |= static_cast<LPARAM>(1) << 24;
    // Bit 30 is the previous state, set for a repeat of a held key and for every release; bit 31
    // marks a release.
    if (wasDown || !down)
        lParam |= static_cast<LPARAM>(1) << 30;
    if (!down)
        lParam |= static_cast<LPARAM>(1) << 31;
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // The lParam is kept to its low 32 bits, the width of the keystroke flags.
    post(target, message, static_cast<WPARAM>(vk), lParam & 0xFFFFFFFF);
}

void postText(Window* window, const std::string& text)
{
    HWND target = targetOf(window);
    if (!target)
        return;
    std::u32string points = kb2layer::decodeUtf8(text.data(), text.size());
    // Each decoded code point, including one above U+FFFF, becomes one WM_CHAR with a repeat count
    // of 1.
    for (char32_t point : points)
        post(target, WM_CHAR, static_cast<WPARAM>(point), 1);
}

// Where the window's client area is shown inside its SDL2 window, in window
// coordinates.
kb2layer::ClientView viewInWindow(const Window* w)
{
    // When there is no SDL2 window, the client size stands in for the window's size.
    int width = w->width, height = w->height;
    if (w->sdl)
        SDL_GetWindowSize(w->sdl, &width, &height);
    return kb2layer::fitClientArea(w->width, w->height, width, height);
}

// Turns one SDL event into queued messages; it reads and changes the layer's state without taking
// the layer's lock itself.
void translate(const SDL_Event& event)
{
    Layer& l = layer();
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        Window* w = findSdlWindow(event.motion.windowID);
        int x = event.motion.x, y = event.motion.y;
        windowToClient(w, x, y);
        postMouseMove(w, x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Other buttons are ignored.
        if (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_MIDDLE ||
            event.button.button == SDL_BUTTON_RIGHT) {
            Window* w = findSdlWindow(event.button.windowID);
            int x = event.button.x, y = event.button.y;
            windowToClient(w, x, y);
            postButton(w, event.button.button, event.type == SDL_MOUSEBUTTONDOWN, event.button.clicks, x, y);
        }
        break;
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        // A flipped wheel's value is negated, so its notches point the same way as those of an
        // unflipped wheel.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        postWheel(findSdlWindow(event.wheel.windowID), notches);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        postKey(findSdlWindow(event.key.windowID), event.key.keysym.scancode, event.type == SDL_KEYDOWN,
                event.key.repeat != 0);
        break;
    case SDL_TEXTINPUT:
        postText(findSdlWindow(event.text.windowID), event.text.text);
        break;
    case SDL_DROPBEGIN:
        // Each drop starts with an empty list; each SDL_DROPFILE name is copied before SDL's
        // string is freed.
        l.dropping.clear();
        break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            l.dropping.push_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE:
        // The whole drop becomes a single WM_DROPFILES once SDL reports it complete.
        finishDrop(findSdlWindow(event.drop.windowID));
        break;
    case SDL_DISPLAYEVENT:
        for (auto& entry : l.windows)
            post(entry.first, WM_DISPLAYCHANGE, 32, 0);
        break;
    case SDL_QUIT:
        // Quitting posts WM_CLOSE to the first window only.
        if (l.firstWindow)
            post(l.firstWindow, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        Window* w = findSdlWindow(event.window.windowID);
        if (!w)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: activate(w, WA_ACTIVE); break;
        // Losing the focus always deactivates; gaining it goes through activate, which skips a
        // window that a click already activated.
        case SDL_WINDOWEVENT_FOCUS_LOST:
            w->active = false;
            post(w->handle, WM_ACTIVATE, WA_INACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED: post(w->handle, WM_SIZE, SIZE_MINIMIZED, 0); break;
        // Maximizing or restoring also has the next frame drawn whole, and reports the client size
        // w->width by w->height.
        case SDL_WINDOWEVENT_MAXIMIZED: forgetShownFrame(w); post(w->handle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(w->width, w->height)); break;
        case SDL_WINDOWEVENT_RESTORED: forgetShownFrame(w); post(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->width, w->height)); break;
        case SDL_WINDOWEVENT_CLOSE: post(w->handle, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's pixels may be gone: the next frame is drawn whole.
            forgetShownFrame(w);
            break;
        case SDL_WINDOWEVENT_MOVED:
            // Pop-up windows keep their stored position; other windows take the position that SDL
            // reports.
            if (!(w->style & WS_POPUP)) {
                w->x = event.window.data1;
                w->y = event.window.data2;
            }
            break;
        default: break;
        }
        break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // After a render reset the windows' textures can no longer be used, so each one is
        // destroyed and set to null.
        for (auto& entry : l.windows) {
            if (entry.second->texture)
                SDL_DestroyTexture(entry.second->texture);
            entry.second->texture = nullptr;
        }
        break;
    default: break;
    }
}

// Wrappers of the two key tables that take an int, for callers outside this file.
int virtualKeyOfScancode(int scancode)
{
    return virtualKeyOf(static_cast<SDL_Scancode>(scancode));
}

int sideKeyOfScancode(int scancode)
{
    return sideKeyOf(static_cast<SDL_Scancode>(scancode));
}

bool windowLayerKeyHeld(int virtualKey)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // Keys outside 0 to 255 read as not held; unlike translate's helpers, this call takes the
    // layer's lock.
    return virtualKey >= 0 && virtualKey < 256 && l.held[virtualKey];
}

} // namespace kb2layer
