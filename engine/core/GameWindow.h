// The game's one window, platform-neutral part: the game area's size and
// position, the conversion from client to game coordinates, the title, the
// full-screen, active and minimised states, and the engine's one message
// handler, which every iMessageListener made while the window exists joins.
// The window listens to its own handler: a close request (0x402) clears the
// application's running flag.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/Point_t.h"
#include "engine/core/iInstance.h"
#include "engine/core/iMessageListener.h"
#include "platform/kernel32/WinTypes.h"

namespace Kb2 {

class MessageData;

class GameWindow : public BaseObject, public iInstance<GameWindow>, public iMessageListener {
    KB2_CLASS_RECORD(GameWindow)

public:
    // The engine's message ids sent by the window.
    enum MessageId : uint32_t {
        MSG_MOUSE_MOVE = 1,
        MSG_LEFT_DOWN = 2,
        MSG_LEFT_UP = 3,
        MSG_MIDDLE_DOWN = 4,
        MSG_MIDDLE_UP = 5,
        MSG_RIGHT_DOWN = 6,
        MSG_RIGHT_UP = 7,
        MSG_SCROLL = 8,
        MSG_KEY_DOWN = 0x102,
        MSG_KEY_UP = 0x104,
        MSG_CHAR = 0x105,
        MSG_FULLSCREEN = 0x202,
        MSG_MINIMIZED = 0x205,
        MSG_ACTIVATED = 0x206,
        MSG_SESSION_LOCK = 0x207,
        MSG_SESSION_UNLOCK = 0x208,
        MSG_SESSION_LOGON = 0x209,
        MSG_SESSION_LOGOFF = 0x20A,
        MSG_CLOSE = 0x402,
        MSG_DROP_FILES = 0x501,
        MSG_CTRL_P = 0x601,
        MSG_FRAME_CLICK = 0x602,
    };

    struct Rect {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    };

    GameWindow();
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    virtual void close();
    virtual void show();
    virtual void hide();
    // When the value differs: stores it and sends 0x205 with it.
    virtual void setMinimized(bool minimized);
    virtual void setFullscreen(bool fullscreen);
    virtual void setTitle(const std::string& title);
    virtual void updateCursor();
    virtual Rect getClientRect();
    virtual void setDragAcceptFiles(bool accept);
    virtual void applyFullscreen(bool fullscreen);
    virtual void setFullscreenFlag(bool fullscreen);
    virtual bool createWindowFullscreen();
    virtual bool createWindow();
    virtual void move();
    virtual Rect getWindowRect();
    // The system window, or null while there is none (always null here; the
    // system window class gives its own).
    virtual HWND getHandle() const { return nullptr; }

    void onMessage(const Message& message) override;

    // Sends a message with the data (may be null) to the window's handler.
    void sendMessage(uint32_t typeId, MessageData* data = nullptr);
    MessageHandler& getMessageHandler() { return m_handler; }

    // Client pixels to game coordinates: (client - offset) / scale; a value
    // above 60000 (a negative position read as unsigned) or below 0 gives
    // -1, any other is limited to the width or height.
    Point_t<float> toGameCoordinates(float clientX, float clientY) const;

    int32_t getX() const { return m_x; }
    int32_t getY() const { return m_y; }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    const Point_t<float>& getOffset() const { return m_offset; }
    const Point_t<float>& getScale() const { return m_scale; }
    const std::string& getTitle() const { return m_title; }
    bool isFullscreen() const { return m_fullscreen; }
    bool isMaximizeAllowed() const { return m_maximizeAllowed; }
    bool isActive() const { return m_active; }
    bool isMinimized() const { return m_minimized; }

protected:
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
    Point_t<float> m_offset;
    Point_t<float> m_scale;
    std::string m_title;
    bool m_fullscreen;
    bool m_maximizeAllowed;
    bool m_active;
    bool m_minimized;
    MessageHandler m_handler;
};

} // namespace Kb2
