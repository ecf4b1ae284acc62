#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"
#include "platform/winmm/winmm.h"
#include "platform/wtsapi32/wtsapi32.h"
#include "tests/support/SdlEvents.h"

namespace {

std::vector<MSG> g_receivedMessages;

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    g_receivedMessages.push_back(msg);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &recordingProcedure;
        windowClass.lpszClassName = "LayerTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        window = CreateWindowExA(0, "LayerTest", "Layer test", 0x00CA0000u, 10, 20, 320, 200, GetDesktopWindow(),
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        drain();
        g_receivedMessages.clear();
    }
    void TearDown() override
    {
        if (IsWindow(window))
            DestroyWindow(window);
        drain();
        UnregisterClassA("LayerTest", nullptr);
        Kb2SetQuitAfterFrames(0);
        Kb2LoadInputFile(nullptr);
    }

    // Every waiting message, in order; each is also dispatched.
    std::vector<MSG> drain()
    {
        std::vector<MSG> out;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(message);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return out;
    }
    static std::vector<UINT> kinds(const std::vector<MSG>& messages)
    {
        std::vector<UINT> out;
        for (const MSG& message : messages) {
            if (message.message != WM_ACTIVATE && message.message != WM_SIZE)
                out.push_back(message.message);
        }
        return out;
    }
    Uint32 sdlId() { return SDL_GetWindowID(SDL_GetWindowFromID(1)); }
    // The window's pixels may be gone: it is to be drawn whole again.
    void exposeWindow(SDL_Window* sdl)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(sdl);
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&event);
        drain();
    }

    HWND window = nullptr;
};

// What the window's own surface shows, row by row.
std::vector<Uint32> surfacePixels(SDL_Window* sdl)
{
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    std::vector<Uint32> pixels(static_cast<size_t>(surface->w) * surface->h);
    for (int y = 0; y < surface->h; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * surface->w],
                    static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                    static_cast<size_t>(surface->w) * 4);
    return pixels;
}

SDL_Event keyEvent(Uint32 type, SDL_Scancode code, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    return event;
}

} // namespace

TEST_F(WindowLayerTest, SdlEventsBecomeWindowMessages)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 15;
    event.motion.y = 25;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.clicks = 2;
    event.button.x = 16;
    event.button.y = 26;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -1;
    SDL_PushEvent(&event);
    SDL_Event key = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RCTRL);
    SDL_PushEvent(&key);
    key = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, 1);
    SDL_PushEvent(&key);
    key = keyEvent(SDL_KEYUP, SDL_SCANCODE_RCTRL);
    SDL_PushEvent(&key);
    event = SDL_Event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof(event.text.text), "%s", "aé€");
    SDL_PushEvent(&event);
    key = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    SDL_PushEvent(&key);

    std::vector<MSG> messages = drain();
    std::vector<UINT> expected{WM_MOUSEMOVE, WM_RBUTTONDBLCLK, WM_MOUSEWHEEL, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP,
                               WM_CHAR,      WM_CHAR,          WM_CHAR,       WM_KEYDOWN, WM_CHAR};
    ASSERT_EQ(kinds(messages), expected);
    std::vector<MSG> m;
    for (const MSG& message : messages) {
        if (message.message != WM_ACTIVATE && message.message != WM_SIZE)
            m.push_back(message);
    }
    EXPECT_EQ(LOWORD(m[0].lParam), 15);
    EXPECT_EQ(HIWORD(m[0].lParam), 25);
    EXPECT_EQ(m[1].wParam & MK_RBUTTON, MK_RBUTTON);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[2].wParam), -120);
    EXPECT_EQ(m[3].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_NE(m[3].lParam & (1 << 24), 0); // right-hand control
    EXPECT_EQ(m[4].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(m[4].lParam & 0xFFFF, 1);     // repeated
    EXPECT_EQ(m[5].lParam & 0xFFFF, 0);
    EXPECT_NE(m[5].lParam & (1u << 31), 0u); // released
    EXPECT_EQ(m[6].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(m[7].wParam, static_cast<WPARAM>(0xE9));
    EXPECT_EQ(m[8].wParam, static_cast<WPARAM>(0x20AC));
    EXPECT_EQ(m[10].wParam, static_cast<WPARAM>(13)); // TranslateMessage's Return
    // Messages carry the mouse in screen pixels, as GetCursorPos gives it.
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(window, &origin));
    EXPECT_EQ(m[0].pt.x, 15 + origin.x);
    EXPECT_EQ(m[0].pt.y, 25 + origin.y);
    EXPECT_EQ(m[9].pt.x, 16 + origin.x);
    EXPECT_EQ(m[9].pt.y, 26 + origin.y);
    POINT cursor{0, 0};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 16 + origin.x);
    EXPECT_EQ(cursor.y, 26 + origin.y);
    // The key went up again; Return is still held.
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x80, 0);
    EXPECT_NE(GetKeyState(VK_RETURN) & 0x80, 0);
    key = keyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN);
    SDL_PushEvent(&key);
    drain();
}

// The click that brings the window back is a click like any other: SDL2
// hands it on (it drops it by default), and the window is activated before
// the press arrives, as the system does, whichever of the two SDL2 reports
// first (X11 may report the press before the focus). The focus that
// follows a click's activation activates nothing again.
TEST_F(WindowLayerTest, AClickOnAnInactiveWindowActivatesItBeforeItsPress)
{
    EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, SDL_FALSE));
    const TestSupport::FocusAndClick events(SDL_GetWindowID(kb2layer::sdlWindowOf(window)), 30, 40);
    const SDL_Event &lost = events.lost, &gained = events.gained, &down = events.down, &up = events.up;
    const struct {
        const char* name;
        std::vector<std::vector<SDL_Event>> frames; // each frame's events, pumped at once
        std::vector<std::string> expected;
    } cases[] = {
        {"the press before the focus, a frame apart",
         {{gained}, {lost}, {down}, {gained}, {up}},
         {"active 1", "inactive", "active 2", "down", "up"}},
        {"the press before the focus, in one frame", {{gained}, {lost}, {down, gained, up}},
         {"active 1", "inactive", "active 2", "down", "up"}},
        {"the focus before the press", {{gained}, {lost}, {gained, down}, {up}},
         {"active 1", "inactive", "active 1", "down", "up"}},
        {"a click on the active window", {{gained}, {down}, {up}}, {"active 1", "down", "up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen;
        for (const std::vector<SDL_Event>& frame : c.frames) {
            for (SDL_Event event : frame)
                SDL_PushEvent(&event);
            for (const MSG& message : drain()) {
                if (message.message == WM_ACTIVATE)
                    seen.push_back(message.wParam == WA_INACTIVE ? "inactive"
                                                                 : "active " + std::to_string(message.wParam));
                else if (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONUP)
                    seen.push_back(message.message == WM_LBUTTONDOWN ? "down" : "up");
            }
        }
        EXPECT_EQ(seen, c.expected);
        SDL_Event away = lost;
        SDL_PushEvent(&away);
        drain();
    }
}

TEST_F(WindowLayerTest, CaptureKeepsNegativePositionsAsWords)
{
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = -3;
    event.motion.y = 7;
    SDL_PushEvent(&event);
    std::vector<MSG> messages = drain();
    ASSERT_EQ(kinds(messages), (std::vector<UINT>{WM_MOUSEMOVE}));
    EXPECT_GT(LOWORD(messages.back().lParam), 60000);
    g_receivedMessages.clear();
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(g_receivedMessages.size(), 1u);
    EXPECT_EQ(g_receivedMessages[0].message, WM_CAPTURECHANGED);
}

TEST_F(WindowLayerTest, InputFilePlaysAtItsFramesAndTheProgramQuitsAfterItsFrames)
{
    std::string file = (std::filesystem::temp_directory_path() / ("kb2-input-" + std::to_string(::getpid()))).string();
    std::ofstream(file) << "# events\n"
                           "0 move 5 6\n"
                           "2 click left 7 8\n"
                           "2 key Escape      # a comment after the event\n"
                           "3 text ok\t# typed\n"
                           "3 dblclick middle 1 1\n"
                           "4 wheel 2\n";
    ASSERT_TRUE(Kb2LoadInputFile(file.c_str()));
    Kb2SetQuitAfterFrames(6);
    std::vector<std::vector<UINT>> frames;
    for (int frame = 0; frame < 8 && IsWindow(window); ++frame) {
        std::vector<UINT> seen = kinds(drain()); // ends with an empty queue: one frame
        frames.push_back(seen);
    }
    std::remove(file.c_str());
    std::vector<std::vector<UINT>> expected{
        {WM_MOUSEMOVE},
        {},
        {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP},
        {WM_CHAR, WM_CHAR, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP},
        {WM_MOUSEWHEEL},
        {},
        {WM_CLOSE}, // the close destroyed the window
    };
    EXPECT_EQ(frames, expected);
    EXPECT_FALSE(IsWindow(window));
}

// Under a fixed frame clock the thread that started the program reads the
// first frame's time until its loop has counted a frame, so the start-up's
// readings (the random seeds) are the same on every run; other threads keep
// the real clock.
TEST(WindowLayerFrameClock, TheProgramsThreadReadsTheFirstFrameBeforeItsLoop)
{
    Kb2SetQuitAfterFrames(0); // no frame counted yet
    Kb2SetFrameMilliseconds(40);
    DWORD program[2] = {0, 0}, other[2] = {0, 0};
    std::thread([&program, &other] {
        Kb2ProgramStarts();
        program[0] = timeGetTime();
        // Another thread, beside it.
        std::thread([&other] {
            other[0] = timeGetTime();
            Sleep(30);
            other[1] = timeGetTime();
        }).join();
        program[1] = timeGetTime();
    }).join();
    Kb2SetFrameMilliseconds(0);
    EXPECT_EQ(40u, program[0]);
    EXPECT_EQ(40u, program[1]);
    EXPECT_GE(other[1] - other[0], 20u) << "the real clock";
}

TEST_F(WindowLayerTest, BadInputFilesAreRefused)
{
    std::string file = (std::filesystem::temp_directory_path() / ("kb2-bad-" + std::to_string(::getpid()))).string();
    for (const char* line : {"x move 1 2", "3 jump", "4 click sideways 1 2", "5 key NoSuchKey", "6 move 1", "7 move 1 2 3",
                             "8 close now", "9 wheel 1 up", "10 text # only a comment"}) {
        std::ofstream(file) << line << "\n";
        EXPECT_FALSE(Kb2LoadInputFile(file.c_str())) << line;
    }
    std::remove(file.c_str());
    EXPECT_FALSE(Kb2LoadInputFile("/nonexistent/kb2-input"));
}

TEST_F(WindowLayerTest, StylesFullScreenAndWindowQueries)
{
    EXPECT_EQ(FindWindowA("layertest", "Layer test"), window);
    EXPECT_EQ(FindWindowA("LayerTest", "Other title"), nullptr);
    SetWindowTextW(window, L"Neuer Titel");
    EXPECT_EQ(FindWindowA(nullptr, "Neuer Titel"), window);
    RECT rect;
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 200);
    ASSERT_TRUE(MoveWindow(window, 30, 40, 400, 300, TRUE));
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.bottom, 340);
    POINT point{35, 45};
    ASSERT_TRUE(ScreenToClient(window, &point));
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 5);
    // Full screen in place: the handle stays.
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    EXPECT_TRUE(IsWindow(window));
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(0x00CA0000u));
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE));
    EXPECT_TRUE(SetForegroundWindow(window));
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    EXPECT_NE(hand, nullptr);
    SetCursor(hand);
    EXPECT_EQ(SetCursor(nullptr), hand);
}

TEST_F(WindowLayerTest, SessionNotificationsLoadByName)
{
    HMODULE module = LoadLibraryA("wtsapi32.dll");
    ASSERT_NE(module, nullptr);
    auto registerSession =
        reinterpret_cast<WTSREGISTERSESSIONNOTIFICATION>(GetProcAddress(module, "WTSRegisterSessionNotification"));
    auto unregisterSession =
        reinterpret_cast<WTSUNREGISTERSESSIONNOTIFICATION>(GetProcAddress(module, "WTSUnRegisterSessionNotification"));
    ASSERT_NE(registerSession, nullptr);
    ASSERT_NE(unregisterSession, nullptr);
    EXPECT_TRUE(registerSession(window, NOTIFY_FOR_ALL_SESSIONS));
    EXPECT_TRUE(unregisterSession(window));
    EXPECT_FALSE(registerSession(nullptr, NOTIFY_FOR_ALL_SESSIONS));
    FreeLibrary(module);
}

TEST_F(WindowLayerTest, DestroyingSendsDestroyAndForgetsTheWindow)
{
    PostMessageA(window, WM_USER, 1, 2);
    ASSERT_TRUE(DestroyWindow(window));
    ASSERT_EQ(g_receivedMessages.size(), 1u);
    EXPECT_EQ(g_receivedMessages[0].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(drain().empty()); // its posted message went with it
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(WindowLayerTest, PresentedFramesReachTheWindowAndTheScreenshot)
{
    std::string file = (std::filesystem::temp_directory_path() / ("kb2-shot-" + std::to_string(::getpid()) + ".bmp"))
                           .string();
    Kb2SetScreenshotFile(file.c_str());
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 200;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CCu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
    d3d->Release();
    // The window is the first one: closing it writes the frame.
    ASSERT_TRUE(DestroyWindow(window));
    Kb2SetScreenshotFile(nullptr);
    SDL_Surface* shot = SDL_LoadBMP(file.c_str());
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    EXPECT_EQ(shot->w, 320);
    EXPECT_EQ(shot->h, 200);
    SDL_Surface* pixels = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(static_cast<const Uint32*>(pixels->pixels)[100 * pixels->pitch / 4 + 10], 0xFF3366CCu);
    SDL_FreeSurface(pixels);
    SDL_FreeSurface(shot);
    std::remove(file.c_str());
}

// ---------------------------------------------------------------------------
// Where the client area is shown, and where the pointer lands.

// Before any window exists, the screen size starts SDL2's video part once:
// the asks that follow (a start-up makes several) and the window find it
// started instead of opening the display again for each.
TEST(WindowLayerScreen, ScreenSizeAsksStartVideoOnce)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "video is already started by an earlier test";
    const int width = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_GT(width, 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(WindowLayerPlacement, ClientAreaIsFittedWithItsShapeAndCentred)
{
    struct Case {
        int clientWidth, clientHeight, areaWidth, areaHeight;
        int x, y, width, height;
    } cases[] = {
        {1024, 768, 1024, 768, 0, 0, 1024, 768},     // the screen's own size: 1:1
        {1024, 768, 1920, 1080, 240, 0, 1440, 1080}, // wide screen: bands left and right
        {1024, 768, 1280, 1024, 0, 32, 1280, 960},   // 5:4 screen: bands above and below
        {1024, 768, 1366, 768, 171, 0, 1024, 768},   // only bands, no scaling
        {800, 600, 1024, 768, 0, 0, 1024, 768},      // same shape: no bands
        {1024, 768, 800, 600, 0, 0, 800, 600},       // smaller area: scaled down
        {600, 800, 1920, 1080, 555, 0, 810, 1080},   // portrait game area
        {1024, 768, 1921, 1080, 240, 0, 1440, 1080}, // an odd band: the extra pixel goes right
        {0, 0, 0, 0, 0, 0, 1, 1},                    // nothing to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight) + " in " +
                     std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight));
        kb2layer::ClientView view = kb2layer::fitClientArea(c.clientWidth, c.clientHeight, c.areaWidth, c.areaHeight);
        EXPECT_EQ(view.x, c.x);
        EXPECT_EQ(view.y, c.y);
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
    }
}

TEST(WindowLayerPlacement, AreaPointsBecomeTheClientPixelShownThere)
{
    const kb2layer::ClientView wide = kb2layer::fitClientArea(1024, 768, 1920, 1080);
    const kb2layer::ClientView tall = kb2layer::fitClientArea(1024, 768, 1280, 1024);
    const kb2layer::ClientView same = kb2layer::fitClientArea(1024, 768, 1024, 768);
    struct Case {
        const kb2layer::ClientView* view;
        int x, y, clientX, clientY;
    } cases[] = {
        {&wide, 240, 0, 0, 0},         // first pixel of the picture
        {&wide, 239, 10, -1, 7},       // in the left band
        {&wide, 0, 0, -171, 0},        // far left
        {&wide, 1679, 1079, 1023, 767}, // last pixel of the picture
        {&wide, 1680, 540, 1024, 384}, // in the right band
        {&wide, 960, 540, 512, 384},   // the middle
        {&wide, 451, 225, 150, 160},   // a button of the game area
        {&tall, 0, 31, 0, -1},         // in the top band
        {&tall, 0, 32, 0, 0},
        {&tall, 1279, 991, 1023, 767},
        {&tall, 640, 992, 512, 768},   // in the bottom band
        {&same, 0, 0, 0, 0},           // 1:1
        {&same, 1023, 767, 1023, 767},
        {&same, -3, 800, -3, 800},     // outside the window while captured
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        kb2layer::areaToClient(*c.view, 1024, 768, c.x, c.y, x, y);
        EXPECT_EQ(x, c.clientX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.clientY) << c.x << "," << c.y;
    }
}

namespace {

const int kBlock = 16;

D3DCOLOR blockColour(int column, int row)
{
    return 0xFF000080u | static_cast<D3DCOLOR>(40 + column * 10) << 16 | static_cast<D3DCOLOR>(40 + row * 14) << 8;
}

// Draws coloured blocks over a full clear (so that the device can compare
// the frame with the last), and patches over them.
void drawBlocks(IDirect3DDevice9* device, int width, int height, const std::vector<RECT>& patches)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101010u, 1.0f, 0), D3D_OK);
    for (int row = 0; row * kBlock < height; ++row) {
        for (int column = 0; column * kBlock < width; ++column) {
            const RECT rect{column * kBlock, row * kBlock, std::min(width, (column + 1) * kBlock),
                            std::min(height, (row + 1) * kBlock)};
            ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, blockColour(column, row), 1.0f, 0), D3D_OK);
        }
    }
    for (const RECT& patch : patches) {
        ASSERT_EQ(device->Clear(1, &patch, D3DCLEAR_TARGET, 0xFFF0E040u, 1.0f, 0), D3D_OK);
    }
}

// A back buffer of width x height for the window, presented at once.
D3DPRESENT_PARAMETERS windowParameters(HWND window, int width, int height, bool windowed)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = windowed ? TRUE : FALSE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// Presents a picture of coloured blocks of the window's client size through
// the device, windowed or full screen.
void presentBlocks(HWND window, int width, int height, bool windowed, const std::vector<RECT>& patches = {})
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = windowParameters(window, width, height, windowed);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    drawBlocks(device, width, height, patches);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
    d3d->Release();
}

} // namespace

// Full screen shows the client area fitted into the display with black
// bands, windowed 1:1; in both, the pointer over a pixel of the window
// arrives as the client pixel drawn there.
TEST_F(WindowLayerTest, PointerLandsOnThePixelDrawnUnderItInBothModes)
{
    const int width = 320, height = 200;
    SDL_Window* sdl = kb2layer::sdlWindowOf(window);
    ASSERT_NE(sdl, nullptr);
    auto clientPointOf = [&](int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(sdl);
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
        POINT point{-100000, -100000};
        for (const MSG& message : drain()) {
            if (message.message == WM_MOUSEMOVE)
                point = POINT{static_cast<SHORT>(LOWORD(message.lParam)), static_cast<SHORT>(HIWORD(message.lParam))};
        }
        return point;
    };
    auto check = [&](bool fullScreen) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        presentBlocks(window, width, height, !fullScreen);
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(sdl, &windowWidth, &windowHeight);
        if (fullScreen) {
            EXPECT_EQ(windowWidth, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(windowHeight, GetSystemMetrics(SM_CYSCREEN));
        } else {
            EXPECT_EQ(windowWidth, width);
            EXPECT_EQ(windowHeight, height);
        }
        // The client area keeps its size.
        RECT client;
        ASSERT_TRUE(GetClientRect(window, &client));
        EXPECT_EQ(client.right, width);
        EXPECT_EQ(client.bottom, height);
        // What the window shows: its renderer's output, or its own surface
        // where frames go there.
        std::vector<Uint32> shown(static_cast<size_t>(windowWidth) * windowHeight);
        if (SDL_Renderer* renderer = SDL_GetRenderer(sdl)) {
            ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), windowWidth * 4),
                      0)
                << SDL_GetError();
        } else {
            SDL_Surface* surface = SDL_GetWindowSurface(sdl);
            ASSERT_NE(surface, nullptr) << SDL_GetError();
            ASSERT_EQ(surface->w, windowWidth);
            ASSERT_EQ(surface->h, windowHeight);
            ASSERT_EQ(SDL_ConvertPixels(windowWidth, windowHeight, surface->format->format, surface->pixels,
                                        surface->pitch, SDL_PIXELFORMAT_ARGB8888, shown.data(), windowWidth * 4),
                      0)
                << SDL_GetError();
        }
        int onPicture = 0, onBands = 0;
        for (int y = 1; y < windowHeight; y += 23) {
            for (int x = 2; x < windowWidth; x += 29) {
                const POINT point = clientPointOf(x, y);
                const Uint32 colour = shown[static_cast<size_t>(y) * windowWidth + x] | 0xFF000000u;
                if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) {
                    EXPECT_EQ(colour, 0xFF000000u) << x << "," << y;
                    ++onBands;
                    continue;
                }
                const int inX = point.x % kBlock, inY = point.y % kBlock;
                if (inX < 2 || inX >= kBlock - 2 || inY < 2 || inY >= kBlock - 2)
                    continue; // blended with the next block when scaled
                EXPECT_EQ(colour, blockColour(point.x / kBlock, point.y / kBlock)) << x << "," << y;
                ++onPicture;
            }
        }
        EXPECT_GT(onPicture, 20);
        if (fullScreen)
            EXPECT_GT(onBands, 0); // 320 x 200 is wider than the display
        else
            EXPECT_EQ(onBands, 0);
    };
    check(false);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    drain();
    check(true);
    kb2layer::ClientView view;
    ASSERT_TRUE(kb2layer::windowClientView(window, view));
    EXPECT_GT(view.width, width);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(0x00CA0000u));
    drain();
    check(false);
    ASSERT_TRUE(kb2layer::windowClientView(window, view));
    EXPECT_EQ(view.width, width);
    EXPECT_EQ(view.height, height);
}

// A still scene costs no drawing into the window: a frame like the last one
// is not drawn again, until the window's pixels may be gone.
TEST_F(WindowLayerTest, AFrameLikeTheLastIsDrawnAgainOnlyAfterAnExpose)
{
    const int width = 320, height = 200;
    SDL_Window* sdl = kb2layer::sdlWindowOf(window);
    ASSERT_NE(sdl, nullptr);
    if (SDL_GetRenderer(sdl))
        GTEST_SKIP() << "frames go through a renderer here";
    presentBlocks(window, width, height, true);
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_NE(surface, nullptr);
    const Uint32 mark = SDL_MapRGB(surface->format, 255, 0, 255);
    auto pixel = [&] { return *static_cast<Uint32*>(surface->pixels); };
    const Uint32 drawn = pixel();
    ASSERT_NE(drawn, mark);
    *static_cast<Uint32*>(surface->pixels) = mark;
    presentBlocks(window, width, height, true);
    EXPECT_EQ(pixel(), mark) << "the same frame was drawn again";

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdl);
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&event);
    drain();
    presentBlocks(window, width, height, true);
    EXPECT_EQ(pixel(), drawn) << "not drawn after the expose";

    // Another frame is always drawn.
    *static_cast<Uint32*>(surface->pixels) = mark;
    presentBlocks(window, width - 10, height, true);
    EXPECT_NE(pixel(), mark);
}

// Stretched full screen and copied 1:1 in a window, a frame that changed in
// a few places has only the parts around them drawn, and the window then
// shows what drawing the whole frame shows.
TEST_F(WindowLayerTest, AFrameChangedInAFewPlacesLooksAsIfDrawnWhole)
{
    const int width = 320, height = 200;
    SDL_Window* sdl = kb2layer::sdlWindowOf(window);
    ASSERT_NE(sdl, nullptr);
    if (SDL_GetRenderer(sdl))
        GTEST_SKIP() << "frames go through a renderer here";
    auto shown = [&] { return surfacePixels(sdl); };
    auto expose = [&] { exposeWindow(sdl); };
    // A box inside, whole rows at the top, boxes at each corner and edge, a
    // column one pixel wide, two boxes far apart, and boxes in neighbouring
    // rows on both sides.
    const std::vector<std::vector<RECT>> cases = {
        {{100, 91, 140, 97}},
        {{0, 0, 320, 3}},
        {{10, 196, 30, 200}},
        {{0, 40, 6, 47}},
        {{314, 120, 320, 126}},
        {{317, 197, 320, 200}},
        {{157, 0, 158, 200}},
        {{61, 33, 62, 34}},
        {{20, 20, 25, 24}, {250, 150, 262, 171}},
        {{5, 5, 8, 8}, {300, 14, 305, 22}, {5, 30, 9, 44}, {290, 47, 320, 49}},
    };
    const DWORD styles[] = {WS_POPUP, 0x00CA0000u};
    for (DWORD style : styles) {
        SCOPED_TRACE(style == WS_POPUP ? "stretched full screen" : "windowed");
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style));
        drain();
        for (size_t index = 0; index < cases.size(); ++index) {
            SCOPED_TRACE(index);
            presentBlocks(window, width, height, false);
            const std::vector<Uint32> before = shown();
            presentBlocks(window, width, height, false, cases[index]);
            const std::vector<Uint32> changed = shown();
            expose();
            presentBlocks(window, width, height, false, cases[index]);
            const std::vector<Uint32> whole = shown();
            EXPECT_NE(changed, before);
            EXPECT_EQ(changed, whole);
        }
    }
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(0x00CA0000u));
    drain();
}

// One device presenting frame after frame, as a game does: the device tells
// the window where each frame changed and the window draws only that. Through
// changes of the window's mode, a reset to another size and a lost device,
// the window shows what drawing each frame whole shows.
TEST_F(WindowLayerTest, FramesDrawnWhereTheDeviceSaysTheyChangedLookAsIfDrawnWhole)
{
    const int width = 320, height = 200;
    SDL_Window* sdl = kb2layer::sdlWindowOf(window);
    ASSERT_NE(sdl, nullptr);
    if (SDL_GetRenderer(sdl))
        GTEST_SKIP() << "frames go through a renderer here";
    auto shown = [&] { return surfacePixels(sdl); };
    auto expose = [&] { exposeWindow(sdl); };
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = windowParameters(window, width, height, true);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    int frameWidth = width, frameHeight = height;
    auto present = [&](const std::vector<RECT>& patches) {
        drawBlocks(device, frameWidth, frameHeight, patches);
        return device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    // Presents the frame and checks that the window then shows what drawing
    // the frame whole shows; placed as the frame before (`placedAsBefore`),
    // only the part around what changed is drawn: a mark far from it stays.
    auto check = [&](const std::vector<RECT>& patches, bool placedAsBefore) {
        const POINT far{5, 150};
        SDL_Surface* surface = SDL_GetWindowSurface(sdl);
        ASSERT_NE(surface, nullptr);
        const std::vector<Uint32> before = shown();
        const size_t markAt = static_cast<size_t>(far.y) * surface->w + far.x;
        const Uint32 mark = SDL_MapRGB(surface->format, 255, 0, 255);
        if (placedAsBefore)
            static_cast<Uint32*>(surface->pixels)[static_cast<size_t>(far.y) * surface->pitch / 4 + far.x] = mark;
        ASSERT_EQ(present(patches), D3D_OK);
        std::vector<Uint32> changed = shown();
        EXPECT_NE(changed, before);
        if (placedAsBefore) {
            EXPECT_EQ(changed[markAt], mark) << "drawn far from the change";
            changed[markAt] = before[markAt];
        }
        expose();
        ASSERT_EQ(present(patches), D3D_OK);
        EXPECT_EQ(changed, shown()) << "unlike the frame drawn whole";
    };
    const RECT box{100, 91, 140, 97}, corner{260, 180, 280, 200}, top{0, 0, 280, 3};
    ASSERT_EQ(present({}), D3D_OK);
    {
        SCOPED_TRACE("windowed");
        check({box}, true);
        check({corner, top}, true);
        check({box}, true);
    }
    {
        SCOPED_TRACE("after the window went full screen");
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
        drain();
        check({box, corner}, false);
        check({corner}, true);
        check({top, box}, true);
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(0x00CA0000u));
        drain();
        check({top}, false);
    }
    {
        SCOPED_TRACE("after a reset to another size");
        frameWidth = pp.BackBufferWidth = width - 40;
        ASSERT_EQ(device->Reset(&pp), D3D_OK);
        check({box}, false);
        check({box, corner}, true);
    }
    {
        SCOPED_TRACE("after a lost device");
        d3d9TestSetDeviceLost(true);
        EXPECT_EQ(present({top}), D3DERR_DEVICELOST);
        d3d9TestSetDeviceLost(false);
        ASSERT_EQ(device->Reset(&pp), D3D_OK);
        check({top}, true);
        check({box}, true);
    }
    device->Release();
    d3d->Release();
}

TEST_F(WindowLayerTest, WindowedBackBufferOfSizeZeroTakesTheClientSize)
{
    d3d9TestSetDisplayMode(1920, 1080);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    auto backBufferSize = [&](HWND deviceWindow, bool reset, int& width, int& height) {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = deviceWindow;
        pp.Windowed = TRUE;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceWindow,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        if (reset) {
            ASSERT_TRUE(MoveWindow(deviceWindow, 0, 0, 400, 300, TRUE));
            pp.BackBufferWidth = 0;
            pp.BackBufferHeight = 0;
            ASSERT_EQ(device->Reset(&pp), D3D_OK);
        }
        // The frame presented has the back buffer's size.
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ASSERT_TRUE(d3d9CopyLastPresentedFrame(nullptr, 0, &width, &height));
        EXPECT_EQ(static_cast<int>(pp.BackBufferWidth), width);
        EXPECT_EQ(static_cast<int>(pp.BackBufferHeight), height);
        device->Release();
    };
    int width = 0, height = 0;
    backBufferSize(window, false, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    backBufferSize(window, true, width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    // A window the layer does not know: the screen's size.
    backBufferSize(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)), false, width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    d3d->Release();
    d3d9TestSetDisplayMode(0, 0);
}

TEST_F(WindowLayerTest, WindowMadeFullScreenCoversTheDisplayWithItsClientSize)
{
    HWND popup = CreateWindowExA(0, "LayerTest", "Full screen", WS_POPUP, 0, 0, 200, 150, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(popup, nullptr);
    ShowWindow(popup, SW_SHOWDEFAULT);
    drain();
    int width = 0, height = 0;
    SDL_GetWindowSize(kb2layer::sdlWindowOf(popup), &width, &height);
    EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
    RECT client;
    ASSERT_TRUE(GetClientRect(popup, &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    kb2layer::ClientView view;
    ASSERT_TRUE(kb2layer::windowClientView(popup, view));
    const kb2layer::ClientView fitted = kb2layer::fitClientArea(200, 150, width, height);
    EXPECT_EQ(view.x, fitted.x);
    EXPECT_EQ(view.y, fitted.y);
    EXPECT_EQ(view.width, fitted.width);
    EXPECT_TRUE(DestroyWindow(popup));
    drain();
}
