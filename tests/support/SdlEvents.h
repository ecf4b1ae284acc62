// SDL2 events as the video driver reports them, for tests that push them
// through the window layer: a window's focus change and the left button.
#pragma once

#include <SDL.h>

namespace TestSupport {

// A window event (SDL_WINDOWEVENT_FOCUS_GAINED, ...) of the SDL2 window.
inline SDL_Event windowEvent(Uint32 windowId, Uint8 kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = kind;
    return event;
}

// A single click's press (SDL_MOUSEBUTTONDOWN) or release (SDL_MOUSEBUTTONUP)
// of the left button at (x, y) in the SDL2 window.
inline SDL_Event leftButtonEvent(Uint32 windowId, Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = windowId;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The events of a window's focus going and coming back and of a click at
// (x, y) in it, to be pushed in the order a test plays them.
struct FocusAndClick {
    FocusAndClick(Uint32 windowId, int x, int y)
        : lost(windowEvent(windowId, SDL_WINDOWEVENT_FOCUS_LOST)),
          gained(windowEvent(windowId, SDL_WINDOWEVENT_FOCUS_GAINED)),
          down(leftButtonEvent(windowId, SDL_MOUSEBUTTONDOWN, x, y)),
          up(leftButtonEvent(windowId, SDL_MOUSEBUTTONUP, x, y))
    {
    }
    SDL_Event lost;
    SDL_Event gained;
    SDL_Event down;
    SDL_Event up;
};

} // namespace TestSupport
