// The game window over the system layer's windows: the window class
// (registered under the title text), creation centred on the screen,
// full-screen switching, the mouse cursor, session notifications and the
// window procedure that turns window messages into the engine's messages.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/GameWindow.h"
#include "platform/shell32/shell32.h"
#include "platform/user32/user32.h"

namespace Kb2 {

class GameWindowWin32 : public GameWindow {
    KB2_CLASS_RECORD(GameWindowWin32)

public:
    // Registers the window class and computes the style; no window yet.
    GameWindowWin32(const std::string& title, bool maximizeAllowed, HWND parent);
    // Destroys the window if it is still open and unregisters the class.
    ~GameWindowWin32() override;

    // Run by the "gamewindow" command: stores the window as the game-window
    // singleton, centres it on the screen, creates and shows it. Whether a
    // window was made tells getHandle().
    static GameWindowWin32* createInstance(const std::string& title, int32_t width, int32_t height,
                                           bool maximizeAllowed, HWND parent);

    void close() override;
    void show() override;
    void hide() override;
    void setMinimized(bool minimized) override;
    // Switches in place: the window keeps its handle (and so whatever draws
    // into it). Sends 0x202 with the new state.
    void setFullscreen(bool fullscreen) override;
    void setTitle(const std::string& title) override;
    // Shows the highest cursor kind with a request (arrow outside the game
    // area; kind 8 hides the pointer).
    void updateCursor() override;
    Rect getClientRect() override;
    void setDragAcceptFiles(bool accept) override;
    void applyFullscreen(bool fullscreen) override;
    void setFullscreenFlag(bool fullscreen) override;
    bool createWindowFullscreen() override;
    bool createWindow() override;
    void move() override;
    Rect getWindowRect() override;

    // The window procedure of this window (public for tests).
    LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The class's procedure: hands every message to the game window.
    static LRESULT CALLBACK staticWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND getHandle() const override { return m_handle; }
    DWORD getStyle() const { return m_style; }
    int32_t getCursorKind() const { return m_cursorKind; }
    // The engine code's character for key messages (0 when it types none).
    static uint32_t keyCharacter(int32_t keyCode);

private:
    void computeStyle();
    void applyCursor();
    bool handleKeyboard(UINT message, WPARAM wParam, LPARAM lParam);
    void handleDrop(HDROP drop);
    void callSessionFunction(const char* name, bool registering);
    void setSessionPaused(bool paused);

    int32_t m_cursorKind;
    HCURSOR m_cursor;
    WNDCLASSEXA m_class;
    std::string m_className;
    DWORD m_style;
    DWORD m_exStyle;
    HWND m_handle;
    HWND m_parent;
};

} // namespace Kb2
