// What the window layer shares with the other parts of user32 and with its
// tests (not for engine code).
#pragma once

#include "platform/kernel32/WinTypes.h"

struct SDL_Window;

namespace kb2layer {

// Whether the environment asks for a headless run: KB2_HEADLESS=1, or
// neither DISPLAY nor WAYLAND_DISPLAY set. Read anew on every call.
bool headlessEnvironment();

// With KB2_FRAME_MS=N set (N > 0), the millisecond clock of the thread that
// runs the message loop counts N milliseconds per frame instead of reading
// the real clock, so a played-back run sees the same times on any machine;
// before the loop has run, the thread that started the program
// (Kb2ProgramStarts) reads the first frame's time. True with the clock's
// reading in *milliseconds when that is so for the calling thread; false
// otherwise (other threads keep the real clock).
bool frameClock(DWORD* milliseconds);

// The virtual key an SDL scancode stands for (a modifier's generic key), and
// the side-specific key of a modifier's scancode; 0 for none.
int virtualKeyOfScancode(int scancode);
int sideKeyOfScancode(int scancode);

// True while the window layer has seen the virtual key go down and not up
// (real and played-back key events alike).
bool windowLayerKeyHeld(int virtualKey);

// Where a window's client area is shown inside the area SDL2 gives the
// window (window coordinates, or output pixels), and back.
//
// A full-screen window covers the whole display while its client area keeps
// the size the program asked for, as if the display had switched to that
// mode: the client area is shown as large as fits with its shape kept,
// centred, and the bands beside it stay black. A windowed window's area is
// normally its client size, shown 1:1; should a window manager give it
// another size, the client area is fitted the same way.
struct ClientView {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The client area (clientWidth x clientHeight) fitted into an area of
// areaWidth x areaHeight. Sizes below 1 count as 1.
ClientView fitClientArea(int clientWidth, int clientHeight, int areaWidth, int areaHeight);

// A point of the area (x, y) as a client-area point: the pixel of the client
// area shown under it. Points in the bands or outside the area lie outside
// the client area (negative, or at least the client size).
void areaToClient(const ClientView& view, int clientWidth, int clientHeight, int x, int y, int& clientX,
                  int& clientY);

// The view of the window's client area inside its SDL2 window as it is now
// (window coordinates). False for an unknown window.
bool windowClientView(HWND window, ClientView& view);

// The SDL2 window behind a window, or null.
SDL_Window* sdlWindowOf(HWND window);

} // namespace kb2layer
