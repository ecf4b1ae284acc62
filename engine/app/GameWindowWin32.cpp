/*
 * Turns the system layer's window into the engine's game window and its window messages into
 * engine messages. createInstance builds the object, makes it the game-window singleton, centres
 * it and creates the native window. The class procedure then finds this object through that
 * singleton, not through the window handle. windowProcedure maps mouse, keyboard, size,
 * activation, power, drop and session messages to sendMessage calls, then passes every message on
 * to the default procedure except maximizing and cursor requests. Every full-screen flag change
 * recomputes m_style, and getWindowRect adjusts the stored position and size by that style.
 */
#include "engine/app/GameWindowWin32.h"

#include "engine/app/Application.h"
#include "engine/core/DragDropMessageData.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ScrollMessageData.h"
#include "engine/core/SystemServices.h"
#include "engine/core/TemplateMessageData.h"
#include "engine/core/WideText.h"
#include "platform/kernel32/kernel32.h"
#include "platform/wtsapi32/wtsapi32.h"

namespace Kb2 {

namespace {

// Engine key codes used by the window procedure.
const int32_t KEY_SHIFT = 6;
const int32_t KEY_CONTROL = 9;
const int32_t KEY_ALT = 12;
const int32_t KEY_ESCAPE = 16;
const int32_t KEY_WINDOWS = 26;
const int32_t KEY_LEFT_WINDOWS = 27;
const int32_t KEY_RIGHT_WINDOWS = 28;

// Maps an engine cursor kind to a system cursor; kinds 1 and 2 share the hand, and every unlisted
// kind, negative ones included, gets the arrow.
LPCSTR systemCursorOf(int32_t kind)
{
    switch (kind) {
    case 1:
    case 2: return IDC_HAND;
    case 3: return IDC_IBEAM;
    case 4: return IDC_WAIT;
    case 5: return IDC_APPSTARTING;
    case 6: return IDC_HELP;
    case 7: return IDC_NO;
    default: return IDC_ARROW;
    }
}

// Translates the key-state word of a mouse message into the engine's button and modifier bits, one
// bit for each flag found.
uint32_t mouseButtons(WPARAM wParam)
{
    uint32_t keys = GET_KEYSTATE_WPARAM(wParam);
    uint32_t buttons = 0;
    if (keys & MK_LBUTTON)
        buttons |= MouseMessageData::BUTTON_LEFT;
    if (keys & MK_RBUTTON)
        buttons |= MouseMessageData::BUTTON_RIGHT;
    if (keys & MK_MBUTTON)
        buttons |= MouseMessageData::BUTTON_MIDDLE;
    if (keys & MK_SHIFT)
        buttons |= MouseMessageData::KEY_SHIFT;
    if (keys & MK_CONTROL)
        buttons |= MouseMessageData::KEY_CONTROL;
    return buttons;
}

} // namespace

// m_class.lpszClassName points into m_className, so that string must stay unchanged while the
// class is registered.
GameWindowWin32::GameWindowWin32(const std::string& title, bool maximizeAllowed, HWND parent)
    : m_cursorKind(-1),
      m_cursor(nullptr),
      m_class(),
      m_className(title),
      m_style(0),
      m_exStyle(0),
      m_handle(nullptr),
      m_parent(parent)
{
    m_maximizeAllowed = maximizeAllowed;
    m_class.cbSize = sizeof(WNDCLASSEXA);
    m_class.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    m_class.lpfnWndProc = &GameWindowWin32::staticWindowProcedure;
    // The class cursor is the arrow; the game's own cursor is set on each cursor request instead.
    m_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    m_class.lpszClassName = m_className.c_str();
    RegisterClassExA(&m_class);
    // There is no handle yet, so setTitle only stores the text; createWindow applies it later.
    setTitle(title);
    computeStyle();
}

GameWindowWin32::~GameWindowWin32()
{
    if (m_handle && IsWindow(m_handle))
        DestroyWindow(m_handle);
    m_handle = nullptr;
    // This runs after the window is gone because a class cannot be unregistered while a window of
    // it exists.
    UnregisterClassA(m_className.c_str(), nullptr);
}

GameWindowWin32* GameWindowWin32::createInstance(const std::string& title, int32_t width, int32_t height,
                                                 bool maximizeAllowed, HWND parent)
{
    GameWindowWin32* window = new GameWindowWin32(title, maximizeAllowed, parent);
    // The singleton is set before the native window exists, so the messages sent during
    // CreateWindowExA already reach windowProcedure through staticWindowProcedure.
    GameWindow::setInstance(window);
    window->m_width = width;
    window->m_height = height;
    // No handle exists yet, so this move() returns at once; the position lives only in m_x and m_y
    // until createWindow.
    window->move();
    // Forces the windowed style so the rectangle below includes the frame the window will be
    // created with.
    window->setFullscreenFlag(false);
    Rect rect = window->getWindowRect();
    // Shifts the stored position so the outer rectangle is centred. For example, with a 1920-wide
    // screen and an outer rectangle 816 wide at x -8 (m_x 0), m_x becomes 0 + 552 + 8 = 560, and
    // the outer rectangle then starts at 552, leaving 552 on each side.
    window->m_x += (GetSystemMetrics(SM_CXSCREEN) - rect.width) / 2 - rect.x;
    window->m_y += (GetSystemMetrics(SM_CYSCREEN) - rect.height) / 2 - rect.y;
    window->move();
    if (window->createWindow())
        window->show(); // the layer shows a black client area until the first frame
    return window;
}

void GameWindowWin32::computeStyle()
{
    // Full screen wins over a parent, and a parent wins over the top-level choice, which
    // m_maximizeAllowed picks.
    if (m_fullscreen)
        m_style = WS_POPUP;
    else if (m_parent)
        m_style = WS_CHILD;
    else
        m_style = m_maximizeAllowed ? 0x00CB0000u : 0x00CA0000u;
}

void GameWindowWin32::close()
{
    if (m_handle && IsWindow(m_handle))
        DestroyWindow(m_handle);
    m_handle = nullptr;
}

void GameWindowWin32::show()
{
    if (m_handle)
        ShowWindow(m_handle, SW_SHOWDEFAULT);
}

void GameWindowWin32::hide()
{
    if (m_handle)
        ShowWindow(m_handle, SW_HIDE);
}

void GameWindowWin32::setMinimized(bool minimized)
{
    // A call for the current state returns before anything is sent or shown.
    if (minimized == m_minimized)
        return;
    GameWindow::setMinimized(minimized);
    // Drops mouse capture so a button held while minimizing cannot keep it.
    ReleaseCapture();
    if (m_handle)
        ShowWindow(m_handle, minimized ? SW_MINIMIZE : SW_RESTORE);
}

void GameWindowWin32::setFullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen)
        return;
    setFullscreenFlag(fullscreen);
    // With a live window only the style changes, so the handle, and whatever draws into it, stays;
    // going back to windowed also restores the stored position and size.
    if (m_handle && IsWindow(m_handle)) {
        SetWindowLongA(m_handle, GWL_STYLE, static_cast<LONG>(m_style));
        if (!fullscreen)
            move();
    } else {
        // With no live window a new one is made. A failed full-screen creation falls back to a
        // windowed one with the flag cleared, so the message below reports the real state.
        m_handle = nullptr;
        bool made = fullscreen ? createWindowFullscreen() : createWindow();
        if (!made && fullscreen) {
            setFullscreenFlag(false);
            createWindow();
        }
    }
    show();
    sendMessage(MSG_FULLSCREEN, new TemplateMessageData<bool>(m_fullscreen));
}

void GameWindowWin32::setTitle(const std::string& title)
{
    GameWindow::setTitle(title);
    // Without a handle only the stored title changes.
    if (m_handle)
        SetWindowTextW(m_handle, utf8ToWide(title).c_str());
}

void GameWindowWin32::updateCursor()
{
    int32_t kind = MouseCursorCounter::shownCursor();
    // The cursor is loaded only when the requested kind changes; kind 8 keeps a null cursor, which
    // SetCursor takes as hiding the pointer.
    if (kind != m_cursorKind) {
        m_cursorKind = kind;
        m_cursor = kind == 8 ? nullptr : LoadCursorA(nullptr, systemCursorOf(kind));
    }
    applyCursor();
}

void GameWindowWin32::applyCursor()
{
    POINT point{0, 0};
    bool inside = false;
    // The game area starts at m_offset inside the client area; a point at client x 10 with an
    // offset of 20 lies left of it and gets the arrow.
    if (m_handle && GetCursorPos(&point) && ScreenToClient(m_handle, &point)) {
        float x = static_cast<float>(point.x) - m_offset.x;
        float y = static_cast<float>(point.y) - m_offset.y;
        inside = x >= 0.0f && x < static_cast<float>(m_width) && y >= 0.0f && y < static_cast<float>(m_height);
    }
    SetCursor(inside ? m_cursor : LoadCursorA(nullptr, IDC_ARROW));
}

GameWindow::Rect GameWindowWin32::getClientRect()
{
    // Before a window exists, the base class answers.
    if (!m_handle)
        return GameWindow::getClientRect();
    RECT rect{0, 0, 0, 0};
    GetClientRect(m_handle, &rect);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void GameWindowWin32::setDragAcceptFiles(bool accept)
{
    if (m_handle)
        DragAcceptFiles(m_handle, accept ? TRUE : FALSE);
}

void GameWindowWin32::applyFullscreen(bool fullscreen)
{
    setFullscreen(fullscreen);
}

void GameWindowWin32::setFullscreenFlag(bool fullscreen)
{
    GameWindow::setFullscreenFlag(fullscreen);
    // Every flag change recomputes the style, which getWindowRect and createWindow depend on.
    computeStyle();
}

bool GameWindowWin32::createWindowFullscreen()
{
    // Full-screen creation is the same call; the style taken from m_fullscreen makes the
    // difference.
    return createWindow();
}

bool GameWindowWin32::createWindow()
{
    Rect rect = getWindowRect();
    // A full-screen window has no parent; a windowed one uses the given parent, or else the
    // desktop window.
    HWND parent = m_fullscreen ? nullptr : (m_parent ? m_parent : GetDesktopWindow());
    m_handle = CreateWindowExA(m_exStyle, m_className.c_str(), m_title.c_str(), m_style, rect.x, rect.y, rect.width,
                               rect.height, parent, nullptr, nullptr, nullptr);
    if (!m_handle)
        return false;
    // The ANSI creation takes the title bytes as they are, so the title is set again as UTF-16 to
    // show non-ASCII text.
    SetWindowTextW(m_handle, utf8ToWide(m_title).c_str());
    // Session notifications are registered for every new window and removed on WM_DESTROY.
    callSessionFunction("WTSRegisterSessionNotification", true);
    return true;
}

void GameWindowWin32::callSessionFunction(const char* name, bool registering)
{
    // The library is opened for each call and freed again at the end; a missing library or
    // function means the call is skipped.
    HMODULE module = LoadLibraryA("wtsapi32.dll");
    if (!module)
        return;
    FARPROC proc = GetProcAddress(module, name);
    if (proc && registering)
        reinterpret_cast<WTSREGISTERSESSIONNOTIFICATION>(proc)(m_handle, NOTIFY_FOR_ALL_SESSIONS);
    else if (proc)
        reinterpret_cast<WTSUNREGISTERSESSIONNOTIFICATION>(proc)(m_handle);
    FreeLibrary(module);
}

void GameWindowWin32::move()
{
    if (!m_handle)
        return;
    Rect rect = getWindowRect();
    MoveWindow(m_handle, rect.x, rect.y, rect.width, rect.height, TRUE);
}

GameWindow::Rect GameWindowWin32::getWindowRect()
{
    // A child window is placed at the parent's origin, a top-level one at the stored position.
    // AdjustWindowRectEx then grows the client rectangle to the outer one the style needs, so with
    // a frame the result is larger and starts left of and above m_x, m_y.
    RECT rect = m_parent ? RECT{0, 0, m_width, m_height} : RECT{m_x, m_y, m_x + m_width, m_y + m_height};
    AdjustWindowRectEx(&rect, m_style, FALSE, m_exStyle);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void GameWindowWin32::setSessionPaused(bool paused)
{
    // Without an application instance nothing is paused.
    if (Application* application = Application::getInstance())
        application->setSessionPaused(paused);
}

LRESULT CALLBACK GameWindowWin32::staticWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Dispatch goes by the singleton, not by the window handle; before the singleton is set, or
    // when it is another kind of game window, the default procedure answers.
    GameWindow* gameWindow = GameWindow::getInstance();
    if (!gameWindow || !gameWindow->isKindOf(GameWindowWin32::classInfo()))
        return DefWindowProcA(window, message, wParam, lParam);
    return static_cast<GameWindowWin32*>(gameWindow)->windowProcedure(window, message, wParam, lParam);
}

LRESULT GameWindowWin32::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keep the window alive while its messages are handled.
    SmartPtr<GameWindowWin32> self(this);
    // The close request is reported and still passed on, so the default procedure goes on to
    // destroy the window.
    if (message == WM_CLOSE)
        sendMessage(MSG_CLOSE);

    bool handled = false;
    uint32_t mouseId = 0;
    bool doubleClick = false;
    switch (message) {
    case WM_MOUSEMOVE: mouseId = MSG_MOUSE_MOVE; break;
    // Double clicks, which arrive because the class has CS_DBLCLKS, fall through to the press
    // message with the flag set.
    case WM_LBUTTONDBLCLK: doubleClick = true; [[fallthrough]];
    case WM_LBUTTONDOWN: mouseId = MSG_LEFT_DOWN; break;
    case WM_LBUTTONUP: mouseId = MSG_LEFT_UP; break;
    case WM_MBUTTONDBLCLK: doubleClick = true; [[fallthrough]];
    case WM_MBUTTONDOWN: mouseId = MSG_MIDDLE_DOWN; break;
    case WM_MBUTTONUP: mouseId = MSG_MIDDLE_UP; break;
    case WM_RBUTTONDBLCLK: doubleClick = true; [[fallthrough]];
    case WM_RBUTTONDOWN: mouseId = MSG_RIGHT_DOWN; break;
    case WM_RBUTTONUP: mouseId = MSG_RIGHT_UP; break;
    default: break;
    }
    if (mouseId != 0) {
        // Capture on a press keeps the release coming to this window even when the pointer leaves
        // it; any release frees it.
        if (mouseId == MSG_LEFT_DOWN || mouseId == MSG_MIDDLE_DOWN || mouseId == MSG_RIGHT_DOWN)
            SetCapture(window);
        else if (mouseId != MSG_MOUSE_MOVE)
            ReleaseCapture();
        // The low and high words of lParam are client coordinates, converted here to game
        // coordinates.
        Point_t<float> position = toGameCoordinates(LOWORD(lParam), HIWORD(lParam));
        sendMessage(mouseId, new MouseMessageData(position, mouseButtons(wParam), doubleClick));
        handled = true;
    }
    // Only key and character messages in that range reach handleKeyboard; mouse messages have
    // already been marked handled.
    if (!handled && message >= WM_KEYDOWN && message <= WM_UNICHAR)
        handleKeyboard(message, wParam, lParam);

    switch (message) {
    case WM_DESTROY:
        // Unregistered while m_handle still names the window, because callSessionFunction passes
        // m_handle; it is cleared just after.
        callSessionFunction("WTSUnRegisterSessionNotification", false);
        if (window == m_handle)
            m_handle = nullptr;
        // Posts the quit message that ends this thread's message loop.
        PostQuitMessage(0);
        break;
    case WM_SIZE:
        // m_minimized guards each change, so MSG_MINIMIZED is sent only when the state really
        // changes.
        if (wParam == SIZE_MINIMIZED) {
            if (!m_minimized) {
                m_minimized = true;
                sendMessage(MSG_MINIMIZED, new TemplateMessageData<bool>(true));
            }
        } else if (wParam == SIZE_RESTORED) {
            if (m_minimized) {
                m_minimized = false;
                sendMessage(MSG_MINIMIZED, new TemplateMessageData<bool>(false));
            }
        } else if (wParam == SIZE_MAXIMIZED) {
            // Maximizing switches to full screen instead, and returning here keeps the default
            // procedure from maximizing too.
            setFullscreen(true);
            return 0;
        }
        break;
    case WM_ACTIVATE:
    // WM_NCACTIVATE's TRUE and FALSE equal WA_ACTIVE and WA_INACTIVE, and m_active turns the
    // second message of a pair into a no-op. A full-screen window also minimizes when it loses
    // focus and restores when it gains it.
    case WM_NCACTIVATE: {
        WORD state = LOWORD(wParam);
        if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
            if (!m_active) {
                m_active = true;
                if (m_fullscreen)
                    setMinimized(false);
                sendMessage(MSG_ACTIVATED, new TemplateMessageData<bool>(true));
            }
        } else if (state == WA_INACTIVE) {
            if (m_active) {
                m_active = false;
                if (m_fullscreen)
                    setMinimized(true);
                sendMessage(MSG_ACTIVATED, new TemplateMessageData<bool>(false));
            }
        }
        break;
    }
    // Capture is dropped whenever the system cancels modes or moves capture elsewhere.
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        ReleaseCapture();
        break;
    case WM_SETCURSOR:
        // The first request, with no kind loaded yet, loads one; later requests only reapply it.
        // Returning 0 keeps the default procedure from setting the class cursor over it.
        if (m_cursorKind < 0)
            updateCursor();
        else
            applyCursor();
        return 0;
    case WM_DISPLAYCHANGE:
        // After a display change, a windowed window is moved back to its stored rectangle and the
        // state is sent again.
        if (!m_fullscreen) {
            move();
            sendMessage(MSG_FULLSCREEN, new TemplateMessageData<bool>(m_fullscreen));
        }
        break;
    case WM_NCLBUTTONDOWN:
        sendMessage(MSG_FRAME_CLICK);
        break;
    case WM_MOUSEWHEEL:
        // One wheel notch is 120 units, so a delta of -240 is sent as -2.0.
        sendMessage(MSG_SCROLL, new ScrollMessageData(static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0f));
        break;
    case WM_POWERBROADCAST:
        // Only a full-screen window minimizes on suspend or standby and restores on any resume.
        if (m_fullscreen) {
            if (wParam == PBT_APMSUSPEND || wParam == PBT_APMSTANDBY)
                setMinimized(true);
            else if (wParam == PBT_APMRESUMECRITICAL || wParam == PBT_APMRESUMESUSPEND ||
                     wParam == PBT_APMRESUMESTANDBY || wParam == PBT_APMRESUMEAUTOMATIC)
                setMinimized(false);
        }
        break;
    case WM_DROPFILES:
        handleDrop(reinterpret_cast<HDROP>(wParam));
        break;
    case WM_WTSSESSION_CHANGE:
        // Pausing comes after lock and logoff are reported; unpausing comes before unlock is
        // reported and after logon is.
        if (wParam == WTS_SESSION_LOCK) {
            sendMessage(MSG_SESSION_LOCK);
            setSessionPaused(true);
        } else if (wParam == WTS_SESSION_UNLOCK) {
            setSessionPaused(false);
            sendMessage(MSG_SESSION_UNLOCK);
        } else if (wParam == WTS_SESSION_LOGON) {
            sendMessage(MSG_SESSION_LOGON);
            setSessionPaused(false);
        } else if (wParam == WTS_SESSION_LOGOFF) {
            sendMessage(MSG_SESSION_LOGOFF);
            setSessionPaused(true);
        }
        break;
    default: break;
    }
    // Every message that is not returned above goes on to the default procedure, handled ones
    // included.
    return DefWindowProcA(window, message, wParam, lParam);
}

uint32_t GameWindowWin32::keyCharacter(int32_t keyCode)
{
    static const char kNumPad[] = "*+,-./";
    static const char kPunctuation[] = "+,-.";
    switch (keyCode) {
    case 1: return 8;   // Backspace
    case 2: return 9;   // Tab
    case 5: return 13;  // Return
    case 16: return 27; // Escape
    case 17: return 32; // Space
    default: break;
    }
    // Engine codes 33 to 42 are the digits, so 35 gives '2'; 43 to 48 index the number-pad table,
    // so 46 gives '-'; 49 to 52 index the punctuation table, so 52 gives '.'.
    if (keyCode >= 33 && keyCode <= 42)
        return static_cast<uint32_t>('0' + (keyCode - 33));
    if (keyCode >= 43 && keyCode <= 48)
        return static_cast<uint32_t>(kNumPad[keyCode - 43]);
    if (keyCode >= 49 && keyCode <= 52)
        return static_cast<uint32_t>(kPunctuation[keyCode - 49]);
    // Every other code, F-keys and modifiers among them, types nothing.
    return 0;
}

bool GameWindowWin32::handleKeyboard(UINT message, WPARAM wParam, LPARAM lParam)
{
    uint32_t id;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: id = MSG_KEY_DOWN; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: id = MSG_KEY_UP; break;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_UNICHAR: id = MSG_CHAR; break;
    default: return false; // dead characters and 0x108
    }
    int32_t keyCode = 0;
    uint32_t character;
    // Character messages keep engine key code 0.
    if (id == MSG_CHAR) {
        // The layer's character messages carry the code point itself.
        character = static_cast<uint32_t>(wParam);
        if (message == WM_UNICHAR && character == 0xFFFF)
            return false;
    } else {
        uint32_t vk = static_cast<uint32_t>(wParam);
        keyCode = virtualKeyToKeyCode(vk);
        // Letters and digits without an engine code still pass, because their virtual-key code is
        // their upper-case ASCII character; the A key sends 'A' with key code 0.
        bool letterOrDigit = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
        if (keyCode == 0 && !letterOrDigit)
            return false;
        character = keyCode != 0 ? keyCharacter(keyCode) : vk;
        // On a press, Escape leaves full screen and Control+P sends MSG_CTRL_P; both happen before
        // the key message itself is sent.
        if (id == MSG_KEY_DOWN) {
            if (keyCode == KEY_ESCAPE)
                setFullscreen(false);
            if (vk == 'P' && (GetKeyState(VK_CONTROL) & 0x8000))
                sendMessage(MSG_CTRL_P);
        }
    }
    // Bit 24 of lParam is the extended-key flag, which picks the side for Shift, Control and Alt.
    bool extended = (static_cast<uint64_t>(lParam) >> 24) & 1;
    uint32_t location = KeyboardMessageData::LOCATION_NONE;
    int32_t sideCode = keyCode;
    if (keyCode == KEY_SHIFT || keyCode == KEY_CONTROL || keyCode == KEY_ALT) {
        location = extended ? KeyboardMessageData::LOCATION_RIGHT : KeyboardMessageData::LOCATION_LEFT;
        // The sided code follows the generic one: Control 9 becomes 10 on the left and 11 on the
        // right.
        sideCode = keyCode + (extended ? 2 : 1);
    } else if (keyCode == KEY_LEFT_WINDOWS || keyCode == KEY_RIGHT_WINDOWS) {
        location = keyCode == KEY_LEFT_WINDOWS ? KeyboardMessageData::LOCATION_LEFT : KeyboardMessageData::LOCATION_RIGHT;
        // Both Windows keys are sent as the one generic code with their side in location, while
        // sideCode keeps the sided code (27 or 28).
        keyCode = KEY_WINDOWS;
    }
    bool repeat = (static_cast<uint64_t>(lParam) & 0xFFFF) != 0;
    // The stroke carries the character as its key code and the engine key
    // code as its extra word.
    const KeyStroke stroke(static_cast<int32_t>(character), static_cast<uint32_t>(keyCode));
    sendMessage(id, new KeyboardMessageData(stroke, repeat, location, sideCode));
    return true;
}

void GameWindowWin32::handleDrop(HDROP drop)
{
    POINT point{0, 0};
    DragQueryPoint(drop, &point);
    Point_t<float> position = toGameCoordinates(static_cast<float>(point.x), static_cast<float>(point.y));
    KbVector<std::string> files;
    // Index 0xFFFFFFFF asks for the number of files.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length excludes the terminator; the buffer gets room for it and is trimmed back
        // afterwards.
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(length + 1, '\0');
        DragQueryFileA(drop, i, &name[0], length + 1);
        name.resize(length);
        files.pushBack(name);
    }
    // The drop handle is released before the message is sent; the names have been copied by then.
    DragFinish(drop);
    sendMessage(MSG_DROP_FILES, new DragDropMessageData(files, position));
}

} // namespace Kb2
