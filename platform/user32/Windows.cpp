// Windows, window procedures and the message queue over SDL2, with the test
// settings that play input and end the program after a number of frames.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"
#include "platform/winmm/winmm.h"
#include "platform/wtsapi32/wtsapi32.h"

namespace {

const uintptr_t kDesktopHandle = 0x10;
const uintptr_t kFirstWindowHandle = 0x1000;
// The widest window frame side the full-screen placement makes up for.
const int kLargestFrame = 64;

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
};

struct Window {
    HWND handle = nullptr;
    std::string className;
    UINT classStyle = 0;
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    // The client area in screen pixels.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    bool shown = false;
    bool acceptFiles = false;
    SDL_Window* sdl = nullptr;
    // Frames go through a renderer (a GPU's GL) or, where that would only
    // be the GL emulated in software, straight into the window's own
    // surface, which costs one copy.
    bool surfacePresent = false;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    std::thread::id thread;
    // A frame presented from another thread, shown by the next pump.
    std::vector<uint32_t> pendingFrame;
    int pendingWidth = 0;
    int pendingHeight = 0;
};

struct Drop {
    std::vector<std::string> files;
    POINT point{0, 0};
};

// One played-back input event.
struct InputEvent {
    DWORD frame = 0;
    std::string kind;
    int button = 0; // SDL button
    int x = 0;
    int y = 0;
    int wheel = 0;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    std::string text;
};

struct Layer {
    std::recursive_mutex lock;
    std::map<std::string, WindowClass> classes; // by lower-case name
    std::map<HWND, std::unique_ptr<Window>> windows;
    uintptr_t nextHandle = kFirstWindowHandle;
    HWND firstWindow = nullptr;
    std::deque<MSG> queue;
    HWND capture = nullptr;
    // Mouse, as last seen: the window it was over and its client position.
    HWND mouseWindow = nullptr;
    int mouseX = 0;
    int mouseY = 0;
    UINT mouseButtons = 0; // MK_ button flags
    bool held[256] = {};
    std::map<uintptr_t, SDL_Cursor*> cursors;
    HCURSOR cursor = nullptr;
    int cursorCount = 0; // ShowCursor's display counter
    std::vector<std::string> dropping;
    std::set<Drop*> drops;
    // Test settings.
    bool settingsRead = false;
    int quitAfterFrames = 0;
    bool quitPosted = false;
    bool inputFailed = false; // KB2_INPUT_FILE could not be played
    DWORD frames = 0;
    // KB2_FRAME_MS: milliseconds per frame of the message loop's clock (0:
    // the real clock), and that loop's thread once it has run.
    int frameMilliseconds = 0;
    std::thread::id loopThread;
    std::deque<InputEvent> script;
    std::string screenshotFile;
    bool headless = false;
};

Layer& layer()
{
    // Kept for the whole run: windows may be destroyed during static
    // destruction.
    static Layer* instance = new Layer;
    return *instance;
}

// The folder the program started in: relative paths of the test settings
// are taken from there (the application changes folders while starting).
const std::string g_startFolder = [] {
    char buffer[4096];
    return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}();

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

void freeCursors()
{
    Layer& l = layer();
    for (auto& entry : l.cursors)
        SDL_FreeCursor(entry.second);
    l.cursors.clear();
}

// ---------------------------------------------------------------------------
// Test settings

bool parseButton(const std::string& word, int& button)
{
    if (word == "left")
        button = SDL_BUTTON_LEFT;
    else if (word == "middle")
        button = SDL_BUTTON_MIDDLE;
    else if (word == "right")
        button = SDL_BUTTON_RIGHT;
    else
        return false;
    return true;
}

// The line without its comment: a "#" at the start of a word starts a
// comment that runs to the end of the line.
std::string withoutComment(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

bool parseInputLine(const std::string& line, std::vector<InputEvent>& out)
{
    std::istringstream in(withoutComment(line));
    long long frame = -1;
    InputEvent event;
    if (!(in >> frame) || frame < 0 || frame > 0xFFFFFFFFLL || !(in >> event.kind))
        return false;
    event.frame = static_cast<DWORD>(frame);
    std::string rest;
    std::getline(in, rest);
    size_t start = rest.find_first_not_of(" \t");
    rest = start == std::string::npos ? std::string() : rest.substr(start);
    size_t end = rest.find_last_not_of(" \t\r");
    rest = end == std::string::npos ? std::string() : rest.substr(0, end + 1);
    std::istringstream args(rest);
    const std::string& kind = event.kind;
    std::string extra;
    if (kind == "move") {
        if (!(args >> event.x >> event.y) || args >> extra)
            return false;
    } else if (kind == "down" || kind == "up" || kind == "click" || kind == "dblclick") {
        std::string button;
        if (!(args >> button >> event.x >> event.y) || !parseButton(button, event.button) || args >> extra)
            return false;
    } else if (kind == "wheel") {
        if (!(args >> event.wheel) || args >> extra)
            return false;
    } else if (kind == "close" || kind == "maximize") {
        if (!rest.empty())
            return false;
    } else if (kind == "keydown" || kind == "keyup" || kind == "key") {
        event.scancode = SDL_GetScancodeFromName(rest.c_str());
        if (event.scancode == SDL_SCANCODE_UNKNOWN)
            return false;
    } else if (kind == "text") {
        if (rest.empty())
            return false;
        event.text = rest;
    } else {
        return false;
    }
    // The compound events become their parts.
    if (kind == "click" || kind == "dblclick") {
        int presses = kind == "click" ? 1 : 2;
        for (int i = 1; i <= presses; ++i) {
            InputEvent down = event;
            down.kind = "down";
            down.wheel = i; // the click count
            InputEvent up = event;
            up.kind = "up";
            up.wheel = i;
            out.push_back(down);
            out.push_back(up);
        }
    } else if (kind == "key") {
        InputEvent down = event;
        down.kind = "keydown";
        InputEvent up = event;
        up.kind = "keyup";
        out.push_back(down);
        out.push_back(up);
    } else {
        if (kind == "down" || kind == "up")
            event.wheel = 1;
        out.push_back(event);
    }
    return true;
}

bool loadInputFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "Input file %s cannot be read\n", path.c_str());
        return false;
    }
    std::vector<InputEvent> events;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!parseInputLine(line, events)) {
            std::fprintf(stderr, "Input file %s, line %d not understood: %s\n", path.c_str(), number, line.c_str());
            return false;
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.script.assign(events.begin(), events.end());
    return true;
}

void readSettings()
{
    Layer& l = layer();
    if (l.settingsRead)
        return;
    l.settingsRead = true;
    if (const char* frames = std::getenv("KB2_QUIT_AFTER_FRAMES"))
        l.quitAfterFrames = std::atoi(frames);
    if (const char* file = std::getenv("KB2_INPUT_FILE")) {
        // A file that cannot be played ends the run at once with an error
        // status instead of running it without its input.
        if (*file && !loadInputFile(absoluteFromStart(file)))
            l.inputFailed = true;
    }
    if (const char* file = std::getenv("KB2_SCREENSHOT"))
        l.screenshotFile = absoluteFromStart(file);
    if (const char* step = std::getenv("KB2_FRAME_MS"))
        l.frameMilliseconds = std::max(0, std::atoi(step));
}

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

// ---------------------------------------------------------------------------
// Messages from SDL2's events

// The mouse as last seen, in screen pixels.
POINT cursorOnScreen()
{
    Layer& l = layer();
    POINT point{l.mouseX, l.mouseY};
    if (Window* w = findWindow(l.mouseWindow)) {
        point.x += w->x;
        point.y += w->y;
    }
    return point;
}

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

int virtualKeyOf(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return '1' + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return VK_F1 + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (code - SDL_SCANCODE_F13);
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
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
    if (down)
        message = (clicks >= 2 && clicks % 2 == 0 && (w->classStyle & CS_DBLCLKS)) ? base + 2 : base;
    post(target, message, mouseKeyState(), MAKELPARAM(x, y));
}

void postWheel(Window* window, int notches)
{
    Layer& l = layer();
    HWND target = targetOf(window);
    Window* w = findWindow(target);
    if (!w || notches == 0)
        return;
    int delta = std::max(-32768 / WHEEL_DELTA, std::min(32767 / WHEEL_DELTA, notches)) * WHEEL_DELTA;
    post(target, WM_MOUSEWHEEL, MAKEWPARAM(mouseKeyState(), delta), MAKELPARAM(l.mouseX + w->x, l.mouseY + w->y));
}

void postKey(Window* window, SDL_Scancode code, bool down, bool repeat)
{
    Layer& l = layer();
    int vk = virtualKeyOf(code);
    HWND target = targetOf(window);
    if (vk == 0 || !target)
        return;
    bool wasDown = l.held[vk];
    l.held[vk] = down;
    if (int side = sideKeyOf(code)) {
        l.held[side] = down;
        // The generic key stays held while the other side is.
        int other = side ^ 1;
        if (!down && l.held[other])
            l.held[vk] = true;
    }
    bool alt = l.held[VK_MENU] || vk == VK_MENU;
    LPARAM lParam = (down && repeat) ? 1 : 0;
    lParam |= static_cast<LPARAM>(code & 0xFF) << 16;
    if (isExtended(code))
        lParam |= static_cast<LPARAM>(1) << 24;
    if (wasDown || !down)
        lParam |= static_cast<LPARAM>(1) << 30;
    if (!down)
        lParam |= static_cast<LPARAM>(1) << 31;
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    post(target, message, static_cast<WPARAM>(vk), lParam & 0xFFFFFFFF);
}

void postText(Window* window, const std::string& text)
{
    HWND target = targetOf(window);
    if (!target)
        return;
    std::u32string points = kb2layer::decodeUtf8(text.data(), text.size());
    for (char32_t point : points)
        post(target, WM_CHAR, static_cast<WPARAM>(point), 1);
}

void finishDrop(Window* window)
{
    Layer& l = layer();
    std::vector<std::string> files;
    files.swap(l.dropping);
    HWND target = targetOf(window);
    Window* w = findWindow(target);
    if (files.empty() || !w || !w->acceptFiles)
        return;
    Drop* drop = new Drop;
    drop->files = files;
    drop->point.x = l.mouseX;
    drop->point.y = l.mouseY;
    l.drops.insert(drop);
    post(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

// Where the window's client area is shown inside its SDL2 window, in window
// coordinates.
kb2layer::ClientView viewInWindow(const Window* w)
{
    int width = w->width, height = w->height;
    if (w->sdl)
        SDL_GetWindowSize(w->sdl, &width, &height);
    return kb2layer::fitClientArea(w->width, w->height, width, height);
}

// A position in the SDL2 window (of the event, else the first window) as a
// client-area position.
void windowToClient(Window* window, int& x, int& y)
{
    Window* w = window ? window : findWindow(layer().firstWindow);
    if (!w)
        return;
    kb2layer::areaToClient(viewInWindow(w), w->width, w->height, x, y, x, y);
}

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
        l.dropping.clear();
        break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            l.dropping.push_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE:
        finishDrop(findSdlWindow(event.drop.windowID));
        break;
    case SDL_DISPLAYEVENT:
        for (auto& entry : l.windows)
            post(entry.first, WM_DISPLAYCHANGE, 32, 0);
        break;
    case SDL_QUIT:
        if (l.firstWindow)
            post(l.firstWindow, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        Window* w = findSdlWindow(event.window.windowID);
        if (!w)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: post(w->handle, WM_ACTIVATE, WA_ACTIVE, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: post(w->handle, WM_ACTIVATE, WA_INACTIVE, 0); break;
        case SDL_WINDOWEVENT_MINIMIZED: post(w->handle, WM_SIZE, SIZE_MINIMIZED, 0); break;
        case SDL_WINDOWEVENT_MAXIMIZED: post(w->handle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(w->width, w->height)); break;
        case SDL_WINDOWEVENT_RESTORED: post(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->width, w->height)); break;
        case SDL_WINDOWEVENT_CLOSE: post(w->handle, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_MOVED:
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
        for (auto& entry : l.windows) {
            if (entry.second->texture)
                SDL_DestroyTexture(entry.second->texture);
            entry.second->texture = nullptr;
        }
        break;
    default: break;
    }
}

void playEvent(const InputEvent& event)
{
    Layer& l = layer();
    Window* window = findWindow(l.firstWindow);
    if (event.kind == "move") {
        postMouseMove(window, event.x, event.y);
    } else if (event.kind == "down" || event.kind == "up") {
        postButton(window, event.button, event.kind == "down", event.wheel, event.x, event.y);
    } else if (event.kind == "wheel") {
        postWheel(window, event.wheel);
    } else if (event.kind == "keydown" || event.kind == "keyup") {
        postKey(window, event.scancode, event.kind == "keydown", false);
    } else if (event.kind == "text") {
        postText(window, event.text);
    } else if (event.kind == "close") {
        if (l.firstWindow)
            post(l.firstWindow, WM_CLOSE, 0, 0);
    } else if (event.kind == "maximize") {
        // As the window system reports its maximise button.
        if (window)
            post(window->handle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(window->width, window->height));
    }
}

// ---------------------------------------------------------------------------
// Drawing

// Whether a renderer draws in software (SDL's own, or GL emulated on the
// processor, as under a virtual X server): then the window surface is cheaper.
bool rendersInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    if (info.flags & SDL_RENDERER_SOFTWARE)
        return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    // The renderer's context is current after it was made.
    typedef const unsigned char* (*GetString)(unsigned int);
    GetString getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int glRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
    if (!name)
        return false;
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software") ||
           std::strstr(name, "swrast");
}

// The frame into the window's surface: copied where it needs no scaling,
// else stretched with linear filtering; the rest of the window black.
void showFrameOnSurface(Window* w, const uint32_t* pixels, int width, int height, int pitch)
{
    SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
    if (!surface || !surface->format || surface->format->BytesPerPixel != 4)
        return;
    const kb2layer::ClientView view = kb2layer::fitClientArea(w->width, w->height, surface->w, surface->h);
    const SDL_Rect target{view.x, view.y, view.width, view.height};
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bands[4] = {{0, 0, surface->w, target.y},
                               {0, target.y + target.h, surface->w, surface->h - target.y - target.h},
                               {0, target.y, target.x, target.h},
                               {target.x + target.w, target.y, surface->w - target.x - target.w, target.h}};
    for (const SDL_Rect& band : bands) {
        if (band.w > 0 && band.h > 0)
            SDL_FillRect(surface, &band, black);
    }
    const Uint32 format = surface->format->format;
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    if (sameLayout && target.w == width && target.h == height && target.x >= 0 && target.y >= 0 &&
        target.x + width <= surface->w && target.y + height <= surface->h) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return;
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(target.y + row) * surface->pitch +
                            static_cast<size_t>(target.x) * 4,
                        reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * pitch,
                        static_cast<size_t>(width) * 4);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    } else {
        // The frame seen in the surface's own layout (the alpha byte is not
        // shown), so that the linear stretch, which wants one format, works.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                pitch, sameLayout ? format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        if (!frame)
            return;
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_Rect placed = target;
        if (!sameLayout || SDL_SoftStretchLinear(frame, nullptr, surface, &placed) != 0)
            SDL_BlitScaled(frame, nullptr, surface, &placed);
        SDL_FreeSurface(frame);
    }
    SDL_UpdateWindowSurface(w->sdl);
}

void showFrame(Window* w, const uint32_t* pixels, int width, int height, int pitch)
{
    if (w->surfacePresent && width > 0 && height > 0) {
        showFrameOnSurface(w, pixels, width, height, pitch);
        return;
    }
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

void fillBlack(Window* w)
{
    if (w->surfacePresent) {
        SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
        if (surface) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(w->sdl);
        }
        return;
    }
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

void pump()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    showPendingFrames();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translate(event);
}

// Full screen covers the display the window is on with a borderless window
// (moved and sized by the layer itself, so that it covers the display even
// where no window manager carries out the full-screen request) and asks the
// window manager for its full-screen state; the client area keeps its size
// and is shown fitted into the display (see fitClientArea). Windowed, the
// window gets its frame, its client size and its position back.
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
        SDL_SetWindowSize(w->sdl, bounds.w, bounds.h);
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
        SDL_SetWindowSize(w->sdl, w->width, w->height);
        SDL_SetWindowPosition(w->sdl, w->x, w->y);
    }
}

void purgeMessagesOf(HWND handle)
{
    Layer& l = layer();
    for (auto it = l.queue.begin(); it != l.queue.end();) {
        if (it->hwnd == handle) {
            if (it->message == WM_DROPFILES) {
                Drop* drop = reinterpret_cast<Drop*>(it->wParam);
                if (l.drops.erase(drop))
                    delete drop;
            }
            it = l.queue.erase(it);
        } else {
            ++it;
        }
    }
}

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
    default: return SDL_SYSTEM_CURSOR_ARROW; // also the help cursor
    }
}

} // namespace

namespace kb2layer {

bool frameClock(DWORD* milliseconds)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    readSettings();
    if (l.frameMilliseconds <= 0 || l.loopThread != std::this_thread::get_id())
        return false;
    // One frame's worth from the start, so the first frame is not 0.
    *milliseconds = (l.frames + 1) * static_cast<DWORD>(l.frameMilliseconds);
    return true;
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
    return virtualKey >= 0 && virtualKey < 256 && l.held[virtualKey];
}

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

// ---------------------------------------------------------------------------
// Classes and windows

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    wtsapi32RegisterModule();
    d3d9RegisterModule();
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
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            window->surfacePresent = SDL_GetWindowSurface(window->sdl) != nullptr;
            if (!window->surfacePresent)
                window->renderer = SDL_CreateRenderer(window->sdl, -1, SDL_RENDERER_SOFTWARE);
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
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    auto it = l.windows.find(handle);
    if (it == l.windows.end())
        return TRUE; // destroyed again from its own WM_DESTROY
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
        SDL_SetWindowSize(w->sdl, w->width, w->height);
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
    bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started && !ensureVideo())
        return 0;
    SDL_DisplayMode mode;
    int value = 0;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        value = index == SM_CXSCREEN ? mode.w : mode.h;
    if (!started && l.windows.empty())
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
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

// ---------------------------------------------------------------------------
// The message queue

BOOL WINAPI PeekMessageA(LPMSG message, HWND, UINT, UINT, UINT removeMessage)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (!message)
        return FALSE;
    if (l.queue.empty())
        pump();
    if (l.queue.empty()) {
        while (!l.script.empty() && l.script.front().frame <= l.frames) {
            InputEvent event = l.script.front();
            l.script.pop_front();
            playEvent(event);
        }
    }
    const bool quitDue = l.inputFailed || (l.quitAfterFrames > 0 && l.frames >= static_cast<DWORD>(l.quitAfterFrames));
    if (l.queue.empty() && quitDue && !l.quitPosted && l.firstWindow) {
        l.quitPosted = true;
        post(l.firstWindow, WM_CLOSE, 0, 0);
    }
    if (l.queue.empty()) {
        if (removeMessage & PM_REMOVE) {
            ++l.frames;
            l.loopThread = std::this_thread::get_id();
        }
        return FALSE;
    }
    *message = l.queue.front();
    if (removeMessage & PM_REMOVE)
        l.queue.pop_front();
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* message)
{
    if (!message)
        return FALSE;
    bool keyMessage = message->message == WM_KEYDOWN || message->message == WM_KEYUP ||
                      message->message == WM_SYSKEYDOWN || message->message == WM_SYSKEYUP;
    if (!keyMessage)
        return FALSE;
    // Typed text arrives as text events; the control characters that keys
    // type come from here, right behind their key.
    WPARAM vk = message->wParam;
    if (message->message == WM_KEYDOWN && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)) {
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        MSG character = *message;
        character.message = WM_CHAR;
        l.queue.push_front(character);
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    WNDPROC proc = nullptr;
    {
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        Window* w = findWindow(message->hwnd);
        if (!w)
            return 0;
        proc = w->proc;
    }
    return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (handle && !findWindow(handle)) {
        SetLastError(1400);
        return FALSE;
    }
    post(handle, message, wParam, lParam);
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return DispatchMessageA(&msg);
}

void WINAPI PostQuitMessage(int exitCode)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// ---------------------------------------------------------------------------
// Capture and cursors

HWND WINAPI SetCapture(HWND handle)
{
    Layer& l = layer();
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        if (!findWindow(handle))
            return l.capture;
        previous = l.capture;
        l.capture = handle;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_CaptureMouse(SDL_TRUE);
    }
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
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return previous;
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return previous;
    }
    uintptr_t id = cursorId(cursor);
    SDL_Cursor*& made = l.cursors[id];
    if (!made)
        made = SDL_CreateSystemCursor(systemCursorOf(id));
    if (made)
        SDL_SetCursor(made);
    SDL_ShowCursor(l.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return previous;
}

int WINAPI ShowCursor(BOOL show)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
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

// ---------------------------------------------------------------------------
// Finding and raising windows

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

// ---------------------------------------------------------------------------
// Dropped files

void WINAPI DragAcceptFiles(HWND handle, BOOL accept)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (Window* w = findWindow(handle))
        w->acceptFiles = accept != FALSE;
}

UINT WINAPI DragQueryFileA(HDROP handle, UINT index, LPSTR file, UINT size)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Drop* drop = static_cast<Drop*>(handle);
    if (!l.drops.count(drop))
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size())
        return 0;
    const std::string& name = drop->files[index];
    if (!file || size == 0)
        return static_cast<UINT>(name.size());
    size_t count = std::min<size_t>(name.size(), size - 1);
    std::memcpy(file, name.data(), count);
    file[count] = '\0';
    return static_cast<UINT>(count);
}

BOOL WINAPI DragQueryPoint(HDROP handle, LPPOINT point)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Drop* drop = static_cast<Drop*>(handle);
    if (!l.drops.count(drop) || !point)
        return FALSE;
    *point = drop->point;
    return TRUE;
}

void WINAPI DragFinish(HDROP handle)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Drop* drop = static_cast<Drop*>(handle);
    if (l.drops.erase(drop))
        delete drop;
}

// ---------------------------------------------------------------------------
// Test settings

void Kb2SetQuitAfterFrames(int frames)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.settingsRead = true;
    l.quitAfterFrames = frames;
    l.quitPosted = false;
    l.frames = 0;
}

BOOL Kb2LoadInputFile(LPCSTR path)
{
    {
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        l.settingsRead = true;
        l.script.clear();
    }
    return path && loadInputFile(absoluteFromStart(path)) ? TRUE : FALSE;
}

BOOL Kb2InputFileFailed()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return l.inputFailed ? TRUE : FALSE;
}

void Kb2SetScreenshotFile(LPCSTR path)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.settingsRead = true;
    l.screenshotFile = path ? absoluteFromStart(path) : std::string();
}

DWORD Kb2FrameCount()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return l.frames;
}

BOOL Kb2IsHeadless()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return SDL_WasInit(SDL_INIT_VIDEO) ? (l.headless ? TRUE : FALSE) : (kb2layer::headlessEnvironment() ? TRUE : FALSE);
}
