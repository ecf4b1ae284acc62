/*
 * Drives GameWindowWin32 directly through its window procedure, or through SDL events pumped by
 * the message loop, and checks the engine messages it sends. A Recorder joins the window's input
 * handler and keeps each message together with the application's session-paused flag at arrival.
 * Cases cover window placement, mouse and wheel data, keyboard codes and sides, full-screen
 * switching by maximise and Escape, activation, minimising, session notifications, cursor kinds,
 * dropped files, closing, and how pointer pixels map to game coordinates. Each test makes its own
 * window in SetUp and closes and releases it in TearDown.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/GameWindowWin32.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/DragDropMessageData.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/Message.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ScrollMessageData.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TemplateMessageData.h"
#include "engine/core/iMessageListener.h"
#include "engine/media/RendererD3D.h"
#include "engine/scene/Button.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/InputHandler.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/support/SdlEvents.h"
#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"
#include "platform/wtsapi32/wtsapi32.h"

using Kb2::GameWindowWin32;
using Kb2::Message;
using Kb2::SmartPtr;

namespace {

// Keeps every message the window sends, with the application's
// session-paused flag as it was when the message arrived.
class Recorder : public Kb2::iMessageListener {
public:
    // pausedAt records false when no application instance exists.
    void onMessage(const Message& message) override
    {
        messages.push_back(message);
        Kb2::Application* application = Kb2::Application::getInstance();
        pausedAt.push_back(application && application->isSessionPaused());
    }

    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> out;
        for (const Message& message : messages)
            out.push_back(message.getTypeId());
        return out;
    }
    template <class T>
    T* data(size_t index) const
    {
        return static_cast<T*>(messages.at(index).getData());
    }
    // Reads the boolean of the message's template data; only messages that carry such data can be
    // read this way.
    bool flag(size_t index) const { return messages.at(index).templateData()->getValue(); }

    std::vector<Message> messages;
    std::vector<bool> pausedAt;
};

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The close test clears the running flag, so TearDown sets it back for the next test.
        Kb2::setApplicationRunning(true);
        window = GameWindowWin32::createInstance("Window Test", 640, 480, true, nullptr);
        ASSERT_NE(window->getHandle(), nullptr);
        recorder = new Recorder(); // joins the window's handler
    }
    void TearDown() override
    {
        delete recorder;
        // (The application's tear-down may have released the window.)
        if (Kb2::GameWindow* current = Kb2::GameWindow::getInstance())
            current->close();
        Kb2::GameWindow::releaseInstance();
        Kb2::setApplicationRunning(true);
    }

    // Calls the window procedure directly, so each message is handled at once, without going
    // through the message queue.
    void send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        window->windowProcedure(window->getHandle(), message, wParam, lParam);
    }
    void clear() { recorder->messages.clear(), recorder->pausedAt.clear(); }

    GameWindowWin32* window = nullptr;
    Recorder* recorder = nullptr;
};

// Reports control as held whenever it is asked, for the Control+P case.
SHORT controlHeld(int virtualKey, void*)
{
    return virtualKey == VK_CONTROL ? static_cast<SHORT>(0xFF80) : 0;
}

} // namespace

TEST_F(GameWindowTest, WindowIsCentredWithTheTitleAsClass)
{
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window->getHandle(), &rect));
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Centred: on a 1920-pixel-wide screen the left edge is (1920 - 640) / 2 = 640.
    EXPECT_EQ(rect.left, (screenWidth - 640) / 2);
    EXPECT_EQ(rect.top, (screenHeight - 480) / 2);
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(window->getStyle(), 0x00CB0000u); // maximise allowed
    // The title doubles as the window class name, so FindWindowA finds the window by it.
    EXPECT_EQ(FindWindowA("Window Test", nullptr), window->getHandle());
    EXPECT_EQ(FindWindowA("Some Other Game", nullptr), nullptr);
    Kb2::GameWindow::Rect client = window->getClientRect();
    EXPECT_EQ(client.width, 640);
    EXPECT_EQ(client.height, 480);
}

TEST_F(GameWindowTest, MousePositionsBecomeGameCoordinates)
{
    struct Case {
        int x, y;
        float gameX, gameY;
    } cases[] = {
        {10, 20, 10.0f, 20.0f},
        {-5, 20, -1.0f, 20.0f},     // left of the window while captured
        {30, -1, 30.0f, -1.0f},     // above
        {700, 500, 640.0f, 480.0f}, // beyond the right and bottom edges
        {640, 479, 640.0f, 479.0f},
    };
    // Positions outside the window are clamped to -1 on the low side and to the width or height on
    // the high side: x 700 becomes 640, x -5 becomes -1, and 640 stays as it is.
    for (const Case& c : cases) {
        clear();
        send(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        ASSERT_EQ(recorder->ids(), (std::vector<uint32_t>{1})) << c.x << "," << c.y;
        Kb2::MouseMessageData* mouse = recorder->data<Kb2::MouseMessageData>(0);
        EXPECT_FLOAT_EQ(mouse->getPosition().x, c.gameX) << c.x;
        EXPECT_FLOAT_EQ(mouse->getPosition().y, c.gameY) << c.y;
    }
}

TEST_F(GameWindowTest, ButtonsDoubleClicksAndCapture)
{
    struct Case {
        UINT message;
        uint32_t id;
        bool doubleClick;
    } cases[] = {
        {WM_LBUTTONDOWN, 2, false}, {WM_LBUTTONDBLCLK, 2, true}, {WM_LBUTTONUP, 3, false},
        {WM_MBUTTONDOWN, 4, false}, {WM_MBUTTONDBLCLK, 4, true}, {WM_MBUTTONUP, 5, false},
        {WM_RBUTTONDOWN, 6, false}, {WM_RBUTTONDBLCLK, 6, true}, {WM_RBUTTONUP, 7, false},
    };
    // Even ids are presses, which capture the mouse; odd ids are releases, which let it go. All
    // five MK flags give the mask 0x1F, and shift alone gives 0x8.
    for (const Case& c : cases) {
        clear();
        send(c.message, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(1, 2));
        ASSERT_EQ(recorder->ids(), (std::vector<uint32_t>{c.id})) << c.message;
        Kb2::MouseMessageData* mouse = recorder->data<Kb2::MouseMessageData>(0);
        EXPECT_EQ(mouse->isDoubleClick(), c.doubleClick) << c.message;
        EXPECT_EQ(mouse->getButtons(), 0x1Fu);
        bool pressed = c.id % 2 == 0;
        EXPECT_EQ(GetCapture(), pressed ? window->getHandle() : nullptr) << c.message;
    }
    clear();
    send(WM_MOUSEMOVE, MK_SHIFT, 0);
    EXPECT_EQ(recorder->data<Kb2::MouseMessageData>(0)->getButtons(), 0x8u);
}

TEST_F(GameWindowTest, WheelNotches)
{
    // Each 120 units is one notch: -120 gives delta -1 with magnitude 1, and 240 gives 2; a delta
    // of 0 counts as upward.
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
    ASSERT_EQ(recorder->ids(), (std::vector<uint32_t>{8, 8, 8}));
    Kb2::ScrollMessageData* toward = recorder->data<Kb2::ScrollMessageData>(0);
    EXPECT_FLOAT_EQ(toward->getDelta(), -1.0f);
    EXPECT_FLOAT_EQ(toward->getMagnitude(), 1.0f);
    EXPECT_FALSE(toward->isUpward());
    EXPECT_FLOAT_EQ(recorder->data<Kb2::ScrollMessageData>(1)->getDelta(), 2.0f);
    EXPECT_TRUE(recorder->data<Kb2::ScrollMessageData>(2)->isUpward());
}

TEST_F(GameWindowTest, KeysWithCodesCharactersAndSides)
{
    // Bit 24 of lParam marks an extended key, which picks the right-hand side: a right key gets
    // its code plus 2 (6 to 8, 26 to 28) and a left one plus 1 (6 to 7, 12 to 13).
    const LPARAM extended = static_cast<LPARAM>(1) << 24;
    // Rows with id 0 expect nothing sent, as for a key the engine does not name or a dead
    // character; an lParam of 1 makes the message read as a repeat.
    struct Case {
        UINT message;
        WPARAM key;
        LPARAM lParam;
        uint32_t id; // 0: nothing is sent
        int32_t code;
        uint32_t character;
        uint32_t location;
        int32_t side;
        bool repeat;
    } cases[] = {
        {WM_KEYDOWN, VK_F1, 0, 0x102, 53, 0, 0, 53, false},
        {WM_KEYDOWN, 0xBA, 0, 0, 0, 0, 0, 0, false}, // a key the engine does not name
        {WM_KEYDOWN, 'A', 1, 0x102, 0, 'A', 0, 0, true},
        {WM_KEYUP, '7', 0, 0x104, 0, '7', 0, 0, false},
        {WM_KEYDOWN, VK_RETURN, 0, 0x102, 5, 13, 0, 5, false},
        {WM_SYSKEYDOWN, VK_SHIFT, 0, 0x102, 6, 0, 1, 7, false},
        {WM_KEYUP, VK_SHIFT, extended, 0x104, 6, 0, 2, 8, false},
        {WM_KEYDOWN, VK_CONTROL, extended, 0x102, 9, 0, 2, 11, false},
        {WM_SYSKEYUP, VK_MENU, 0, 0x104, 12, 0, 1, 13, false},
        {WM_KEYDOWN, VK_LWIN, extended, 0x102, 26, 0, 1, 27, false},
        {WM_KEYDOWN, VK_RWIN, extended, 0x102, 26, 0, 2, 28, false},
        {WM_KEYDOWN, VK_NUMPAD0 + 3, 0, 0x102, 36, '3', 0, 36, false},
        {WM_CHAR, 0xE9, 1, 0x105, 0, 0xE9, 0, 0, true},
        {WM_SYSCHAR, 'q', 0, 0x105, 0, 'q', 0, 0, false},
        {WM_DEADCHAR, '^', 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        clear();
        send(c.message, c.key, c.lParam);
        if (c.id == 0) {
            EXPECT_TRUE(recorder->messages.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(recorder->ids(), (std::vector<uint32_t>{c.id})) << c.key;
        Kb2::KeyboardMessageData* key = recorder->data<Kb2::KeyboardMessageData>(0);
        EXPECT_EQ(key->getKeyCode(), c.code) << c.key;
        EXPECT_EQ(key->getCharacter(), c.character) << c.key;
        // The stroke: the character as its key code (and lower-case text),
        // the engine code as its extra word.
        EXPECT_EQ(static_cast<uint32_t>(key->getKeyStroke().getKeyCode()), c.character) << c.key;
        EXPECT_EQ(key->getKeyStroke().getExtra(), static_cast<uint32_t>(c.code)) << c.key;
        EXPECT_EQ(key->getLocation(), c.location) << c.key;
        EXPECT_EQ(key->getSideKeyCode(), c.side) << c.key;
        EXPECT_EQ(key->isRepeat(), c.repeat) << c.key;
    }
}

TEST_F(GameWindowTest, ControlPAndEscape)
{
    // With control held, P sends one extra message ahead of its key-down.
    Kb2KeyStateProvider previous = Kb2SetKeyStateProvider(&controlHeld, nullptr);
    send(WM_KEYDOWN, 'P', 0);
    Kb2SetKeyStateProvider(previous, nullptr);
    EXPECT_EQ(recorder->ids(), (std::vector<uint32_t>{0x601, 0x102}));

    // Maximising means full screen; Escape leaves it.
    clear();
    // Maximising switches to full screen with the popup style; Escape then switches back, sends
    // two messages whose flags go true then false ahead of the key-down, and restores the windowed
    // style.
    send(WM_SIZE, SIZE_MAXIMIZED, 0);
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_EQ(GetWindowLongA(window->getHandle(), GWL_STYLE), static_cast<LONG>(WS_POPUP));
    send(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_EQ(recorder->ids(), (std::vector<uint32_t>{0x202, 0x202, 0x102}));
    EXPECT_TRUE(recorder->flag(0));
    EXPECT_FALSE(recorder->flag(1));
    EXPECT_EQ(window->getStyle(), 0x00CB0000u);
}

TEST_F(GameWindowTest, ActivationMinimisesOnlyInFullScreen)
{
    // Windowed, deactivation and reactivation send one message each, with flags false and then
    // true.
    send(WM_ACTIVATE, WA_INACTIVE, 0);
    send(WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(recorder->ids(), (std::vector<uint32_t>{0x206, 0x206}));
    EXPECT_FALSE(recorder->flag(0));
    EXPECT_TRUE(recorder->flag(1));

    // In full screen, losing the focus sends two messages (flags true, false) and regaining it two
    // more (false, true); a further non-client deactivation adds nothing.
    window->setFullscreen(true);
    clear();
    send(WM_ACTIVATE, WA_INACTIVE, 0);
    send(WM_NCACTIVATE, FALSE, 0); // already inactive: nothing more
    EXPECT_FALSE(window->isActive());
    send(WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(recorder->ids(), (std::vector<uint32_t>{0x205, 0x206, 0x205, 0x206}));
    EXPECT_TRUE(recorder->flag(0));
    EXPECT_FALSE(recorder->flag(1));
    EXPECT_FALSE(recorder->flag(2));
    EXPECT_TRUE(recorder->flag(3));
}

// The click that brings the window back clicks like any other, whether SDL2
// reports its press before the focus (as X11 may, the focus a frame later)
// or after it. Each frame pumps the window's messages and then dispatches
// the input, as the main loop does; the activation resets every listener.
TEST_F(GameWindowTest, TheClickThatBringsTheWindowBackClicksAButton)
{
    Kb2::SceneGraphHooks::install(&Kb2::GameTreeHooks::instance());
    SmartPtr<Kb2::GameTree> tree(new Kb2::GameTree());
    Kb2::InputHandler* input = Kb2::InputHandler::createInstance(tree.get());
    SmartPtr<Kb2::Image> image = WidgetTest::blankImage(4, 100, 50);
    // Static so the capture-less callback lambda can count clicks; it is reset at the start of
    // each case.
    static int clicks;
    clicks = 0;
    Kb2::Button* button = new Kb2::Button(20.0f, 30.0f, image.get(), tree.get(),
                                          [](Kb2::BaseObject*, Kb2::BaseObject*) { ++clicks; });
    Kb2::GameNode::addChild(button, tree.get());

    // One frame: push the events, pump the window's messages so they turn into engine messages,
    // then let the handler dispatch them.
    auto frame = [&input](std::vector<SDL_Event> events) {
        for (SDL_Event& event : events)
            SDL_PushEvent(&event);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        input->tick(16);
    };
    const TestSupport::FocusAndClick events(SDL_GetWindowID(kb2layer::sdlWindowOf(window->getHandle())), 60, 50);
    const SDL_Event &lost = events.lost, &gained = events.gained, &down = events.down, &up = events.up;
    const struct {
        const char* name;
        std::vector<std::vector<SDL_Event>> frames;
    } cases[] = {
        {"the press first", {{down}, {gained}, {up}}},
        {"the focus first", {{gained, down}, {up}}},
    };
    // The window starts focused, so each case's lost event really takes the focus away.
    frame({gained});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame({lost});
        ASSERT_FALSE(window->isActive());
        clicks = 0;
        for (const std::vector<SDL_Event>& inFrame : c.frames)
            frame(inFrame);
        EXPECT_TRUE(window->isActive());
        EXPECT_EQ(clicks, 1);
    }
    Kb2::InputHandler::releaseInstance();
    Kb2::SceneGraphHooks::install(nullptr);
}

TEST_F(GameWindowTest, MinimiseRestoreAndFrameClick)
{
    send(WM_SIZE, SIZE_MINIMIZED, 0);
    // The second minimise repeats the same state and sends nothing; restoring sends one message
    // with flag false, and the frame click sends another.
    send(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(window->isMinimized());
    send(WM_SIZE, SIZE_RESTORED, 0);
    send(WM_NCLBUTTONDOWN, 0, 0);
    EXPECT_EQ(recorder->ids(), (std::vector<uint32_t>{0x205, 0x205, 0x602}));
    EXPECT_TRUE(recorder->flag(0));
    EXPECT_FALSE(recorder->flag(1));
}

TEST_F(GameWindowTest, SessionNotificationsPauseTheApplication)
{
    // setInstance lets the window find this application so it can pause and resume it.
    SmartPtr<Kb2::Application> application(new Kb2::Application("properties/application.xml"));
    Kb2::Application::setInstance(application.get());
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    EXPECT_TRUE(application->isSessionPaused());
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOGOFF, 0);
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 0);
    EXPECT_FALSE(application->isSessionPaused());
    EXPECT_EQ(recorder->ids(), (std::vector<uint32_t>{0x207, 0x208, 0x20A, 0x209}));
    // The flag as each message arrived: set after the lock's message,
    // cleared before the unlock's, set after log-off's, cleared after log-on's.
    EXPECT_EQ(recorder->pausedAt, (std::vector<bool>{false, false, false, true}));
    Kb2::Application::releaseInstance();
}

// The cursor shows the highest kind among active counters: 4 with both active, 1 once the wait
// counter goes inactive, and 0 with none.
TEST_F(GameWindowTest, CursorShowsTheHighestRequestedKind)
{
    Kb2::MouseCursorCounter hand(1, nullptr);
    Kb2::MouseCursorCounter wait(4, nullptr);
    window->updateCursor();
    EXPECT_EQ(window->getCursorKind(), 0);
    hand.setActive(true);
    wait.setActive(true);
    window->updateCursor();
    EXPECT_EQ(window->getCursorKind(), 4);
    wait.setActive(false);
    window->updateCursor();
    EXPECT_EQ(window->getCursorKind(), 1);
}

TEST_F(GameWindowTest, DroppedFilesArriveWithTheirDropPoint)
{
    window->setDragAcceptFiles(true);
    // The motion with windowID 0 still arrives as a mouse move, and its point becomes the drop
    // point.
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = 0;
    event.motion.x = 33;
    event.motion.y = 44;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_DROPBEGIN;
    SDL_PushEvent(&event);
    // File names with spaces and non-ASCII characters arrive unchanged; SDL_strdup gives each drop
    // event its own copy of the name.
    for (const char* name : {"/tmp/one.png", "/tmp/zwei ü.txt"}) {
        event = SDL_Event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(name);
        SDL_PushEvent(&event);
    }
    event = SDL_Event{};
    event.type = SDL_DROPCOMPLETE;
    SDL_PushEvent(&event);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    // The begin, file and complete events gather into one drop message after the mouse move.
    ASSERT_EQ(recorder->ids(), (std::vector<uint32_t>{1, 0x501}));
    Kb2::DragDropMessageData* drop = recorder->data<Kb2::DragDropMessageData>(1);
    ASSERT_EQ(drop->getFiles().size(), 2);
    EXPECT_EQ(drop->getFiles()[1], "/tmp/zwei ü.txt");
    EXPECT_FLOAT_EQ(drop->getPosition().x, 33.0f);
    EXPECT_FLOAT_EQ(drop->getPosition().y, 44.0f);
}

TEST_F(GameWindowTest, CloseRequestStopsTheApplicationAndDestroysTheWindow)
{
    // Closing sends one message, clears the running flag, destroys the window and posts WM_QUIT,
    // which the loop below looks for.
    send(WM_CLOSE, 0, 0);
    EXPECT_EQ(recorder->ids(), (std::vector<uint32_t>{0x402}));
    EXPECT_FALSE(Kb2::isApplicationRunning());
    EXPECT_EQ(window->getHandle(), nullptr);
    MSG message;
    bool quitPosted = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        quitPosted = quitPosted || message.message == WM_QUIT;
    EXPECT_TRUE(quitPosted);
}

// Maximising (full screen) and Escape (windowed) at run time: the game area
// and the renderer's back buffer keep the game's size, the layer shows the
// game area fitted into the display in full screen and 1:1 windowed, and
// the pointer over a pixel of the window arrives as the game position drawn
// there.
TEST_F(GameWindowTest, RunTimeSwitchesKeepTheGameAreaAndWhereThePointerLands)
{
    Kb2::SmartPtr<Kb2::RendererD3D> renderer(new Kb2::RendererD3D());
    ASSERT_EQ(renderer->initialize(), 0);
    SDL_Window* sdl = kb2layer::sdlWindowOf(window->getHandle());
    ASSERT_NE(sdl, nullptr);
    // Scans backward for the last mouse-move message (id 1) of this frame; (-100, -100) signals
    // that none arrived.
    auto gameAt = [&](int x, int y) {
        clear();
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(sdl);
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        for (size_t i = recorder->messages.size(); i-- > 0;) {
            if (recorder->messages[i].getTypeId() == 1)
                return recorder->data<Kb2::MouseMessageData>(i)->getPosition();
        }
        return Kb2::Point_t<float>(-100.0f, -100.0f);
    };
    // Switches twice each way to check that switching back restores the same state.
    for (bool fullScreen : {true, false, true, false}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        if (fullScreen)
            send(WM_SIZE, SIZE_MAXIMIZED, 0);
        else
            send(WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_EQ(window->isFullscreen(), fullScreen);
        EXPECT_EQ(window->getClientRect().width, 640);
        EXPECT_EQ(window->getClientRect().height, 480);
        EXPECT_EQ(renderer->presentParameters.BackBufferWidth, 640u);
        EXPECT_EQ(renderer->presentParameters.BackBufferHeight, 480u);
        // The back buffer stays 640x480 in both modes; only the Windowed field changes.
        EXPECT_EQ(renderer->presentParameters.Windowed, fullScreen ? FALSE : TRUE);
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl, &width, &height);
        EXPECT_EQ(width, fullScreen ? GetSystemMetrics(SM_CXSCREEN) : 640);
        EXPECT_EQ(height, fullScreen ? GetSystemMetrics(SM_CYSCREEN) : 480);
        kb2layer::ClientView view;
        ASSERT_TRUE(kb2layer::windowClientView(window->getHandle(), view));
        // fitClientArea gives the expected placement of the game area inside the SDL window, and
        // the window's own view must match it.
        const kb2layer::ClientView fitted = kb2layer::fitClientArea(640, 480, width, height);
        EXPECT_EQ(view.x, fitted.x);
        EXPECT_EQ(view.width, fitted.width);
        // The first and last pixels of the view map to 0 and to 639/479, and its centre to
        // 320/240, in both modes.
        struct Case {
            int x, y;
            float gameX, gameY;
        } cases[] = {
            {view.x, view.y, 0.0f, 0.0f},
            {view.x + view.width - 1, view.y + view.height - 1, 639.0f, 479.0f},
            {view.x + view.width / 2, view.y + view.height / 2, 320.0f, 240.0f},
        };
        for (const Case& c : cases) {
            const Kb2::Point_t<float> position = gameAt(c.x, c.y);
            EXPECT_FLOAT_EQ(position.x, c.gameX) << c.x << "," << c.y;
            EXPECT_FLOAT_EQ(position.y, c.gameY) << c.x << "," << c.y;
        }
    }
    // Releases the renderer's buffers before TearDown closes the window.
    renderer->releaseBuffers();
}
