/*
 * Holds the platform-neutral window state and the engine's message handler, which the window joins
 * as a listener and installs as the window handler for its lifetime. Most system operations are
 * empty here, and both rectangles report the stored game-area position and size.
 */
#include "engine/core/GameWindow.h"

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/Message.h"
#include "engine/core/TemplateMessageData.h"

namespace Kb2 {

GameWindow::GameWindow()
    : m_x(0),
      m_y(0),
      m_width(0),
      m_height(0),
      m_offset(0.0f, 0.0f),
      m_scale(1.0f, 1.0f),
      m_title("<untitled>"),
      m_fullscreen(false),
      m_maximizeAllowed(false),
      m_active(true),
      m_minimized(false),
      m_handler(true)
{
    m_handler.addListener(this);
    MessageHandler::setWindowHandler(&m_handler);
}

GameWindow::~GameWindow()
{
    // Another window may have installed its handler since; only this window's own handler is
    // removed.
    if (MessageHandler::getWindowHandler() == &m_handler)
        MessageHandler::setWindowHandler(nullptr);
    m_handler.removeListener(this);
}

void GameWindow::close() {}

void GameWindow::show() {}

void GameWindow::hide() {}

void GameWindow::setMinimized(bool minimized)
{
    // Repeating the current state sends nothing, so listeners see only changes.
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    sendMessage(MSG_MINIMIZED, new TemplateMessageData<bool>(minimized));
}

void GameWindow::setFullscreen(bool) {}

void GameWindow::setTitle(const std::string& title)
{
    m_title = title;
}

void GameWindow::updateCursor() {}

GameWindow::Rect GameWindow::getClientRect()
{
    return Rect{m_x, m_y, m_width, m_height};
}

void GameWindow::setDragAcceptFiles(bool) {}

void GameWindow::applyFullscreen(bool) {}

void GameWindow::setFullscreenFlag(bool fullscreen)
{
    m_fullscreen = fullscreen;
}

bool GameWindow::createWindowFullscreen()
{
    return false;
}

bool GameWindow::createWindow()
{
    return false;
}

void GameWindow::move() {}

GameWindow::Rect GameWindow::getWindowRect()
{
    return Rect{m_x, m_y, m_width, m_height};
}

void GameWindow::onMessage(const Message& message)
{
    if (message.getTypeId() == MSG_CLOSE)
        setApplicationRunning(false);
}

void GameWindow::sendMessage(uint32_t typeId, MessageData* data)
{
    m_handler.sendMessage(Message(typeId, data));
}

Point_t<float> GameWindow::toGameCoordinates(float clientX, float clientY) const
{
    // Example: offset (10, 20), scale (2, 2) and client (210, 120) give (100, 50); with a width of
    // 80, x is then limited to 80, and a client x of 5 gives -2.5 and so -1.
    float x = (clientX - m_offset.x) / m_scale.x;
    float y = (clientY - m_offset.y) / m_scale.y;
    auto limit = [](float value, float most) {
        if (value > 60000.0f || value < 0.0f)
            return -1.0f;
        return value > most ? most : value;
    };
    return Point_t<float>(limit(x, static_cast<float>(m_width)), limit(y, static_cast<float>(m_height)));
}

} // namespace Kb2
