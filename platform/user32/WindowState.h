// The window layer's own state and the functions its files share (user32
// and the shell's drop calls; not for engine code or tests, which use
// WindowLayer.h and user32.h).
#pragma once

#include <SDL.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel32/LargeBlock.h"
#include "platform/kernel32/WinTypes.h"
#include "platform/user32/LinearStretch.h"
#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"

namespace kb2layer {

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
    // Activated: SDL2 reported the focus, or a click brought the window back
    // before SDL2 reported the focus.
    bool active = false;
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
    bool textureHoldsFrame = false; // the texture holds the last frame the window was handed
    std::thread::id thread;
    // The frame last put into the window's surface and where it went: a
    // frame like it is not drawn again until the window is exposed, resized
    // or its surface replaced (a still scene then costs no stretching).
    LargeBlock shownFrame;
    int shownWidth = 0;
    int shownHeight = 0;
    int shownClientWidth = 0;
    int shownClientHeight = 0;
    SDL_Surface* shownSurface = nullptr;
    int shownSurfaceWidth = 0;
    int shownSurfaceHeight = 0;
    // The stretch from the frame's size to the surface's area for it.
    std::unique_ptr<LinearStretch> stretch;
    int stretchSourceWidth = 0;
    int stretchSourceHeight = 0;
    int stretchTargetWidth = 0;
    int stretchTargetHeight = 0;
    // The parts of the last frame drawn, and where they went (kept to save
    // allocations).
    std::vector<StretchRect> changedParts;
    std::vector<SDL_Rect> drawnRects;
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
    // the real clock), that loop's thread once it has run, and the thread
    // that started the program (Kb2ProgramStarts), whose clock is the frame
    // clock before the loop has counted its first frame.
    int frameMilliseconds = 0;
    std::thread::id loopThread;
    std::thread::id programThread;
    std::deque<InputEvent> script;
    std::string screenshotFile;
    bool headless = false;
};

// WindowState.cpp
Layer& layer();
std::string absoluteFromStart(const std::string& path);
std::string lowerCase(const std::string& text);
Window* findWindow(HWND handle);
Window* findSdlWindow(Uint32 id);
bool ensureVideo();
void keepGraphicsDriversLoaded();

// Mouse.cpp
void freeCursors();
POINT cursorOnScreen();

// InputReplay.cpp
void readSettings();
void playEvent(const InputEvent& event);

// Screenshot.cpp
void writeScreenshot(const std::string& file);

// Events.cpp
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void postMouseMove(Window* window, int x, int y);
void postButton(Window* window, int button, bool down, int clicks, int x, int y);
void postWheel(Window* window, int notches);
void postKey(Window* window, SDL_Scancode code, bool down, bool repeat);
void postText(Window* window, const std::string& text);
kb2layer::ClientView viewInWindow(const Window* w);
void translate(const SDL_Event& event);

// Present.cpp
bool rendersInSoftware(SDL_Renderer* renderer);
void fillBlack(Window* w);
// The next frame is drawn whole, even if it is like the last one shown.
void forgetShownFrame(Window* w);
void presentSink(void* context, const DWORD* pixels, int width, int height, int pitch, UINT, const RECT* changed,
                 int changedCount);
void showPendingFrames();

// Messages.cpp
void purgeMessagesOf(HWND handle);

// DeviceChange.cpp: the CD drive watch runs while windows exist (both are
// called outside the layer's lock); what a posted message carries is freed
// once it has been dispatched or dropped.
void startDeviceWatch();
void stopDeviceWatch();
void releaseMessageData(const MSG& message);

} // namespace kb2layer
