// The mouse: capture, cursors and the pointer's position.
#include <SDL.h>

#include "platform/kernel32/kernel32.h"
#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// A cursor handle is only the number that LoadCursorA took as the name.
uintptr_t cursorId(HCURSOR cursor)
{
    return reinterpret_cast<uintptr_t>(cursor);
}

SDL_SystemCursor systemCursorOf(uintptr_t id)
{
    switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    // Any id not listed here gets the arrow.
    default: return SDL_SYSTEM_CURSOR_ARROW; // also the help cursor
    }
}

} // namespace

namespace kb2layer {

// Frees every SDL cursor that SetCursor made and empties the cache; a later SetCursor makes them
// again as needed.
void freeCursors()
{
    Layer& l = layer();
    for (auto& entry : l.cursors)
        SDL_FreeCursor(entry.second);
    l.cursors.clear();
}

// The mouse as last seen, in screen pixels.
POINT cursorOnScreen()
{
    Layer& l = layer();
    POINT point{l.mouseX, l.mouseY};
    // The stored position is relative to mouseWindow; when that window is unknown, it is returned
    // as stored.
    if (Window* w = findWindow(l.mouseWindow)) {
        point.x += w->x;
        point.y += w->y;
    }
    return point;
}

} // namespace kb2layer

using namespace kb2layer;

HWND WINAPI SetCapture(HWND handle)
{
    Layer& l = layer();
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        // A handle that names no window changes nothing and returns the current capture.
        if (!findWindow(handle))
            return l.capture;
        previous = l.capture;
        l.capture = handle;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_CaptureMouse(SDL_TRUE);
    }
    // The capture-changed message is sent after the lock is released, with the new holder in
    // lParam. A window that takes the capture again gets no message.
    if (previous && previous != handle)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    return previous;
}

BOOL WINAPI ReleaseCapture()
{
    Layer& l = layer();
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        previous = l.capture;
        l.capture = nullptr;
        if (previous && SDL_WasInit(SDL_INIT_VIDEO))
            SDL_CaptureMouse(SDL_FALSE);
    }
    // The window that lost the capture hears of it with lParam 0; releasing when nothing is
    // captured sends nothing.
    if (previous)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return l.capture;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // Only a null instance with an id in this range is accepted, and the id comes back as the
    // handle. No SDL cursor is made here.
    if (instance || id < 32512 || id > 32651) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    HCURSOR previous = l.cursor;
    l.cursor = cursor;
    // The cursor is recorded even without video, so it takes effect once SetCursor runs with video
    // up.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return previous;
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return previous;
    }
    uintptr_t id = cursorId(cursor);
    // The SDL cursor is made once per id and kept in cursors; if making it fails, the last SDL
    // cursor stays set.
    SDL_Cursor*& made = l.cursors[id];
    if (!made)
        made = SDL_CreateSystemCursor(systemCursorOf(id));
    if (made)
        SDL_SetCursor(made);
    // For example, after ShowCursor(FALSE) from a count of 0, the count is -1 and the pointer
    // stays hidden here.
    SDL_ShowCursor(l.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return previous;
}

int WINAPI ShowCursor(BOOL show)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // For example, from a count of 0, a hide makes it -1, and a show is needed to bring it back to
    // 0. The pointer is shown only at a count of at least 0 with a cursor set.
    l.cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(l.cursorCount >= 0 && l.cursor ? SDL_ENABLE : SDL_DISABLE);
    return l.cursorCount;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(layer().lock);
    *point = cursorOnScreen();
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w || !point)
        return FALSE;
    // The reverse of ClientToScreen: the window's offset on the screen is taken away.
    point->x -= w->x;
    point->y -= w->y;
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w || !point)
        return FALSE;
    point->x += w->x;
    point->y += w->y;
    return TRUE;
}
