// Window classes and windows over SDL2: making, showing, placing, full
// screen, finding and raising them.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/SdlMemory.h"
#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// Full screen covers the display the window is on with a borderless window
// (moved and sized by the layer itself, so that it covers the display even
// where no window manager carries out the full-screen request) and asks the
// window manager for its full-screen state; the client area keeps its size
// and is shown fitted into the display (see fitClientArea). Windowed, the
// window gets its frame, its client size and its position back.
// Sizes the SDL window, unless it already has that size: SDL takes any size
// asked for as a resize and drops the window's surface, which is then made
// again (a whole frame's memory) at the next frame.
void sizeWindow(SDL_Window* sdl, int width, int height)
{
    int currentWidth = 0, currentHeight = 0;
    SDL_GetWindowSize(sdl, &currentWidth, &currentHeight);
    if (currentWidth != width || currentHeight != height)
        SDL_SetWindowSize(sdl, width, height);
}

void applyFullscreen(Window* w)
{
    if (!w->sdl)
        return;
    if (w->style & WS_POPUP) {
        int display = SDL_GetWindowDisplayIndex(w->sdl);
        SDL_Rect bounds{0, 0, 0, 0};
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
            SDL_DisplayMode mode;
            bounds = SDL_Rect{0, 0, w->width, w->height};
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
                bounds = SDL_Rect{0, 0, mode.w, mode.h};
        }
        SDL_SetWindowBordered(w->sdl, SDL_FALSE);
        SDL_SetWindowPosition(w->sdl, bounds.x, bounds.y);
        sizeWindow(w->sdl, bounds.w, bounds.h);
        // A window manager that keeps its frame (a title bar) around the
        // window puts the frame where the window was asked to go: the frame
        // goes above and left of the display instead.
        int placedX = bounds.x, placedY = bounds.y;
        SDL_GetWindowPosition(w->sdl, &placedX, &placedY);
        const int frameLeft = placedX - bounds.x, frameTop = placedY - bounds.y;
        if ((frameLeft != 0 || frameTop != 0) && frameLeft >= 0 && frameTop >= 0 && frameLeft <= kLargestFrame &&
            frameTop <= kLargestFrame)
            SDL_SetWindowPosition(w->sdl, bounds.x - frameLeft, bounds.y - frameTop);
        SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(w->sdl, 0);
        SDL_SetWindowBordered(w->sdl, SDL_TRUE);
        sizeWindow(w->sdl, w->width, w->height);
        SDL_SetWindowPosition(w->sdl, w->x, w->y);
    }
}

} // namespace

namespace kb2layer {

ClientView fitClientArea(int clientWidth, int clientHeight, int areaWidth, int areaHeight)
{
    const long long cw = std::max(1, clientWidth), ch = std::max(1, clientHeight);
    const long long aw = std::max(1, areaWidth), ah = std::max(1, areaHeight);
    ClientView view;
    if (aw * ch <= ah * cw) {
        // As wide as the area; bands above and below.
        view.width = static_cast<int>(aw);
        view.height = static_cast<int>(std::max(1LL, (2 * ch * aw + cw) / (2 * cw)));
    } else {
        // As high as the area; bands left and right.
        view.height = static_cast<int>(ah);
        view.width = static_cast<int>(std::max(1LL, (2 * cw * ah + ch) / (2 * ch)));
    }
    view.x = static_cast<int>((aw - view.width) / 2);
    view.y = static_cast<int>((ah - view.height) / 2);
    return view;
}

void areaToClient(const ClientView& view, int clientWidth, int clientHeight, int x, int y, int& clientX,
                  int& clientY)
{
    // Rounded down, also left of and above the view.
    auto scale = [](long long offset, long long client, long long shown) {
        if (shown <= 0)
            return offset;
        long long product = offset * client;
        long long quotient = product / shown;
        if (product % shown != 0 && product < 0)
            --quotient;
        return quotient;
    };
    const long long cx = scale(static_cast<long long>(x) - view.x, std::max(1, clientWidth), view.width);
    const long long cy = scale(static_cast<long long>(y) - view.y, std::max(1, clientHeight), view.height);
    clientX = static_cast<int>(std::max<long long>(-32768, std::min<long long>(32767, cx)));
    clientY = static_cast<int>(std::max<long long>(-32768, std::min<long long>(32767, cy)));
}

bool windowClientView(HWND window, ClientView& view)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    const Window* w = findWindow(window);
    if (!w)
        return false;
    view = viewInWindow(w);
    return true;
}

SDL_Window* sdlWindowOf(HWND window)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    const Window* w = findWindow(window);
    return w ? w->sdl : nullptr;
}

} // namespace kb2layer

using namespace kb2layer;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    std::string key = lowerCase(windowClass->lpszClassName);
    if (l.classes.count(key)) {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    WindowClass& entry = l.classes[key];
    entry.name = windowClass->lpszClassName;
    entry.style = windowClass->style;
    entry.proc = windowClass->lpfnWndProc;
    return static_cast<ATOM>(0xC000 + l.classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (!className)
        return FALSE;
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    std::string key = lowerCase(className);
    for (auto& entry : l.windows) {
        if (lowerCase(entry.second->className) == key) {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    }
    return l.classes.erase(key) ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND, HMENU, HINSTANCE, LPVOID)
{
    Layer& l = layer();
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        auto found = l.classes.find(lowerCase(className ? className : ""));
        if (found == l.classes.end()) {
            SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
            return nullptr;
        }
        readSettings();
        if (!ensureVideo()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        auto window = std::make_unique<Window>();
        window->className = found->second.name;
        window->classStyle = found->second.style;
        window->proc = found->second.proc;
        window->title = windowName ? windowName : "";
        window->style = style;
        window->exStyle = exStyle;
        window->width = std::max(1, width == CW_USEDEFAULT ? 640 : width);
        window->height = std::max(1, height == CW_USEDEFAULT ? 480 : height);
        window->x = x == CW_USEDEFAULT ? 0 : x;
        window->y = y == CW_USEDEFAULT ? 0 : y;
        window->thread = std::this_thread::get_id();
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        window->sdl = SDL_CreateWindow(window->title.c_str(), window->x, window->y, window->width, window->height, flags);
        if (!window->sdl) {
            std::fprintf(stderr, "Window could not be made: %s\n", SDL_GetError());
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        // Headless, or with GL only emulated in software, the window's own
        // surface shows the frames; a GPU's GL renderer otherwise.
        if (!l.headless) {
            window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
            if (window->renderer && rendersInSoftware(window->renderer)) {
                SDL_DestroyRenderer(window->renderer);
                window->renderer = nullptr;
            }
        }
        if (!window->renderer) {
            // The surface itself is made when it is first drawn on, at the
            // size the window has by then (a surface made now would be
            // made again as soon as the window is sized).
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            window->surfacePresent = true;
            // A full-screen surface is as large as the desktop: its memory
            // is made ready meanwhile.
            SDL_DisplayMode desktop;
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
                SdlMemory::prepareBlock(static_cast<size_t>(desktop.w) * static_cast<size_t>(desktop.h) * 4);
        }
        keepGraphicsDriversLoaded();
        if (style & WS_POPUP)
            applyFullscreen(window.get());
        handle = reinterpret_cast<HWND>(l.nextHandle);
        l.nextHandle += 0x10;
        window->handle = handle;
        proc = window->proc;
        if (!l.firstWindow)
            l.firstWindow = handle;
        l.windows[handle] = std::move(window);
    }
    d3d9SetPresentSink(handle, &presentSink, handle);
    startDeviceWatch();
    proc(handle, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL WINAPI DestroyWindow(HWND handle)
{
    Layer& l = layer();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        Window* w = findWindow(handle);
        if (!w) {
            SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
            return FALSE;
        }
        proc = w->proc;
    }
    if (GetCapture() == handle)
        ReleaseCapture();
    proc(handle, WM_DESTROY, 0, 0);
    d3d9SetPresentSink(handle, nullptr, nullptr);
    // The screenshot is written outside the layer's lock: presenting takes
    // the device's frame lock and then the layer's, so reading the frame
    // must never take them the other way round.
    std::string screenshot;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        if (l.firstWindow == handle && l.windows.count(handle))
            screenshot = l.screenshotFile;
    }
    if (!screenshot.empty())
        writeScreenshot(screenshot);
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        auto it = l.windows.find(handle);
        if (it == l.windows.end())
            return TRUE; // destroyed again from its own WM_DESTROY
        last = l.windows.size() == 1;
        std::unique_ptr<Window> window = std::move(it->second);
        l.windows.erase(it);
        if (l.firstWindow == handle)
            l.firstWindow = nullptr;
        if (l.mouseWindow == handle)
            l.mouseWindow = nullptr;
        purgeMessagesOf(handle);
        if (window->texture)
            SDL_DestroyTexture(window->texture);
        if (window->renderer)
            SDL_DestroyRenderer(window->renderer);
        if (window->sdl)
            SDL_DestroyWindow(window->sdl);
        if (l.windows.empty()) {
            freeCursors();
            std::fill(std::begin(l.held), std::end(l.held), false);
            l.mouseButtons = 0;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    // The last window gone, the device watch stops (outside the lock, which
    // the watch takes to post).
    if (last)
        stopDeviceWatch();
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return findWindow(handle) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND handle, int command)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(w->sdl);
        w->visible = false;
        break;
    case SW_MINIMIZE:
        SDL_MinimizeWindow(w->sdl);
        break;
    case SW_MAXIMIZE:
        SDL_ShowWindow(w->sdl);
        SDL_MaximizeWindow(w->sdl);
        w->visible = true;
        break;
    case SW_RESTORE:
        SDL_ShowWindow(w->sdl);
        SDL_RestoreWindow(w->sdl);
        w->visible = true;
        break;
    default:
        SDL_ShowWindow(w->sdl);
        w->visible = true;
        break;
    }
    if (w->visible && !w->shown) {
        w->shown = true;
        // Black until the first frame; nobody sees a headless window, whose
        // surface is then made once, at the first frame.
        if (!layer().headless)
            fillBlack(w);
    }
    return wasVisible;
}

BOOL WINAPI SetWindowTextA(HWND handle, LPCSTR text)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w)
        return FALSE;
    w->title = text ? text : "";
    SDL_SetWindowTitle(w->sdl, w->title.c_str());
    return TRUE;
}

BOOL WINAPI SetWindowTextW(HWND handle, LPCWSTR text)
{
    return SetWindowTextA(handle, text ? kb2layer::wideToUtf8(text).c_str() : "");
}

BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w)
        return FALSE;
    w->x = x;
    w->y = y;
    w->width = std::max(1, width);
    w->height = std::max(1, height);
    if (!(w->style & WS_POPUP)) {
        sizeWindow(w->sdl, w->width, w->height);
        SDL_SetWindowPosition(w->sdl, w->x, w->y);
    }
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD)
{
    return rect ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w || !rect)
        return FALSE;
    rect->left = 0;
    rect->top = 0;
    rect->right = w->width;
    rect->bottom = w->height;
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w || !rect)
        return FALSE;
    rect->left = w->x;
    rect->top = w->y;
    rect->right = w->x + w->width;
    rect->bottom = w->y + w->height;
    return TRUE;
}

LONG WINAPI GetWindowLongA(HWND handle, int index)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(w->style);
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(w->exStyle);
    return 0;
}

LONG WINAPI SetWindowLongA(HWND handle, int index, LONG value)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w)
        return 0;
    if (index == GWL_EXSTYLE) {
        DWORD old = w->exStyle;
        w->exStyle = static_cast<DWORD>(value);
        return static_cast<LONG>(old);
    }
    if (index != GWL_STYLE)
        return 0;
    DWORD old = w->style;
    w->style = static_cast<DWORD>(value);
    if ((old & WS_POPUP) != (w->style & WS_POPUP))
        applyFullscreen(w);
    return static_cast<LONG>(old);
}

int WINAPI GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // Video stays started once asked for: the window that follows needs it,
    // and starting SDL2's video part again costs new display connections
    // and their queries every time (a start-up asks several times). It ends
    // with the last window.
    if (!ensureVideo())
        return 0;
    SDL_DisplayMode mode;
    int value = 0;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        value = index == SM_CXSCREEN ? mode.w : mode.h;
    return value;
}

HWND WINAPI GetDesktopWindow()
{
    return reinterpret_cast<HWND>(kDesktopHandle);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(handle);
    return 0;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    for (auto& entry : l.windows) {
        const Window& w = *entry.second;
        if (className && lowerCase(w.className) != lowerCase(className))
            continue;
        if (windowName && w.title != windowName)
            continue;
        return entry.first;
    }
    return nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND handle)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Window* w = findWindow(handle);
    if (!w)
        return FALSE;
    SDL_RaiseWindow(w->sdl);
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID, UINT)
{
    if (action == SPI_SETFOREGROUNDLOCKTIMEOUT)
        return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
