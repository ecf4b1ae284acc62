/*
 * Queues window input as it arrives and delivers it on the frame tick, holding one mutex in both.
 * tick fills m_dispatch by gathering listeners from the game tree in pre-order, appends the added
 * listeners and reverses the list. It then offers each queued message down the list until a
 * listener consumes it, and empties m_dispatch again. Entries enter and leave m_dispatch and
 * m_added only through list and unlist. Each entry therefore holds one reference to its listener's
 * owner for exactly as long as it is listed.
 */
#include "engine/scene/InputHandler.h"

#include <algorithm>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/GameWindow.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/MutexLock.h"
#include "engine/core/ScrollMessageData.h"
#include "engine/core/TemplateMessageData.h"
#include "engine/scene/SceneGraphHooks.h"
#include "engine/scene/iInputListener.h"
#include "platform/user32/user32.h"

namespace Kb2 {

InputHandler::InputHandler(BaseObject* gameTree)
    : m_mutex(Mutex::create(("INPUTHANDLER_" + getApplicationName()).c_str())), m_gameTree(gameTree)
{
}

InputHandler::~InputHandler()
{
    // Both lists are emptied through unlist, so each owner gets back the reference it gave. The
    // handler then stops listening to the window's messages.
    clearDispatch();
    while (!m_added.empty())
        unlist(m_added, m_added.size() - 1);
    m_queue.clear();
    if (GameWindow* window = GameWindow::getInstance())
        window->getMessageHandler().removeListener(this);
}

InputHandler* InputHandler::createInstance(BaseObject* gameTree)
{
    InputHandler* handler = new InputHandler(gameTree);
    setInstance(handler);
    return handler;
}

void InputHandler::onMessage(const Message& message)
{
    MutexLock lock(m_mutex.get());
    uint32_t type = message.getTypeId();
    // Moves are dropped while the window exists but is inactive. The other input kinds are queued
    // regardless of activity.
    if (type == GameWindow::MSG_MOUSE_MOVE) {
        GameWindow* window = GameWindow::getInstance();
        if (!window || window->isActive())
            m_queue.push_back(message);
    } else if ((type >= GameWindow::MSG_LEFT_DOWN && type <= GameWindow::MSG_SCROLL) ||
               type == GameWindow::MSG_KEY_DOWN || type == GameWindow::MSG_KEY_UP || type == GameWindow::MSG_CHAR) {
        m_queue.push_back(message);
    } else if (type == GameWindow::MSG_ACTIVATED) {
        TemplateMessageData<bool>* data = message.templateData();
        // A true value resets every listener below the game tree. A false one queues a move at the
        // cursor's game position. The position falls back to (-1, -1) when the window, its handle
        // or the cursor position cannot be read.
        if (data && data->getValue()) {
            resetSubtree(m_gameTree.get());
        } else if (data) {
            // The pointer stays where it is: one move with no buttons there.
            Point_t<float> position(-1.0f, -1.0f);
            GameWindow* window = GameWindow::getInstance();
            if (window) {
                HWND handle = window->getHandle();
                POINT point{0, 0};
                if (handle && GetCursorPos(&point) && ScreenToClient(handle, &point))
                    position = window->toGameCoordinates(static_cast<float>(point.x), static_cast<float>(point.y));
            }
            m_queue.push_back(Message(GameWindow::MSG_MOUSE_MOVE, new MouseMessageData(position, 0, false)));
        }
    }
}

void InputHandler::tick(int)
{
    MutexLock lock(m_mutex.get());
    setEnabled(true);
    setBusy(true);
    // The list is rebuilt from scratch on every tick, so changes to the tree since the last frame
    // are seen.
    clearDispatch();
    if (m_gameTree)
        gather(m_gameTree.get());
    for (iInputListener* listener : m_added)
        list(m_dispatch, listener);
    // For example, a tree with children A then B and one added listener L gathers [A, B, L]. After
    // reversing, L is asked first, then B (drawn over A), then A.
    std::reverse(m_dispatch.begin(), m_dispatch.end());
    // A listener may make the window send input while it runs: that input is
    // queued behind and handled in this pass as well.
    while (!m_queue.empty()) {
        Message message = m_queue.front();
        m_queue.pop_front();
        offer(message);
    }
    if (GameWindow* window = GameWindow::getInstance())
        window->updateCursor();
    // Emptying the list releases the owners' references between frames.
    clearDispatch();
    setBusy(false);
}

void InputHandler::offer(const Message& message)
{
    uint32_t type = message.getTypeId();
    MessageData* data = message.getData();
    MouseMessageData* mouse = nullptr;
    ScrollMessageData* scroll = nullptr;
    KeyboardMessageData* keyboard = nullptr;
    // This relies on the mouse types lying between MSG_MOUSE_MOVE and MSG_RIGHT_UP. A message
    // whose data has the wrong kind reaches its handler with a null pointer.
    if (type >= GameWindow::MSG_MOUSE_MOVE && type <= GameWindow::MSG_RIGHT_UP) {
        if (data && data->isKindOf(MouseMessageData::classInfo()))
            mouse = static_cast<MouseMessageData*>(data);
    } else if (type == GameWindow::MSG_SCROLL) {
        if (data && data->isKindOf(ScrollMessageData::classInfo()))
            scroll = static_cast<ScrollMessageData*>(data);
    } else if (data && data->isKindOf(KeyboardMessageData::classInfo())) {
        keyboard = static_cast<KeyboardMessageData*>(data);
    }
    for (int32_t i = 0; i < m_dispatch.size(); ++i) {
        iInputListener* listener = m_dispatch[i];
        bool consumed = false;
        switch (type) {
        case GameWindow::MSG_MOUSE_MOVE: consumed = listener->onMouseMove(mouse); break;
        case GameWindow::MSG_LEFT_DOWN: consumed = listener->onMouseDown(mouse); break;
        case GameWindow::MSG_LEFT_UP: consumed = listener->onMouseUp(mouse); break;
        case GameWindow::MSG_MIDDLE_DOWN: consumed = listener->onMiddleDown(mouse); break;
        case GameWindow::MSG_MIDDLE_UP: consumed = listener->onMiddleUp(mouse); break;
        case GameWindow::MSG_RIGHT_DOWN: consumed = listener->onRightDown(mouse); break;
        case GameWindow::MSG_RIGHT_UP: consumed = listener->onRightUp(mouse); break;
        case GameWindow::MSG_SCROLL: consumed = listener->onScroll(scroll); break;
        case GameWindow::MSG_KEY_DOWN: consumed = listener->onKeyDown(keyboard); break;
        case GameWindow::MSG_KEY_UP: consumed = listener->onKeyUp(keyboard); break;
        case GameWindow::MSG_CHAR: consumed = listener->onChar(keyboard); break;
        default: break;
        }
        // The first listener that returns true ends the offer, and the rest never see the message.
        if (consumed)
            return;
    }
}

void InputHandler::gather(BaseObject* node)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    if (!hooks)
        return;
    iInputListener* listener = hooks->inputListener(node);
    // A hidden or obsolete node takes its whole subtree out of this frame's input and resets it.
    if (hooks->isObsolete(node) || !hooks->isVisible(node)) {
        if (listener)
            listener->reset();
        resetSubtree(node);
        return;
    }
    if (listener) {
        // A modal listener discards everything gathered before it. After reversing, only it, the
        // nodes gathered later in pre-order and the added listeners are asked.
        if (listener->isModal()) {
            for (iInputListener* gathered : m_dispatch)
                gathered->reset();
            clearDispatch();
        }
        if (listener->receivesInput()) {
            // A listener met twice is moved to the end rather than listed again, so it keeps a
            // single entry.
            for (int32_t i = 0; i < m_dispatch.size(); ++i) {
                if (m_dispatch[i] == listener) {
                    unlist(m_dispatch, i);
                    break;
                }
            }
            list(m_dispatch, listener);
        }
        // The node's own listener stays gathered; only the listeners below it are reset and
        // skipped.
        if (!listener->childrenReceiveInput()) {
            resetSubtree(node);
            return;
        }
    }
    for (BaseObject* child = hooks->firstChild(node); child; child = hooks->nextSibling(child))
        gather(child);
}

void InputHandler::resetSubtree(BaseObject* node)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    if (!hooks || !node)
        return;
    for (BaseObject* child = hooks->firstChild(node); child; child = hooks->nextSibling(child)) {
        if (iInputListener* listener = hooks->inputListener(child))
            listener->reset();
        resetSubtree(child);
    }
}

void InputHandler::addListener(iInputListener* listener)
{
    if (!listener)
        return;
    MutexLock lock(m_mutex.get());
    list(m_added, listener);
}

void InputHandler::removeListener(iInputListener* listener)
{
    MutexLock lock(m_mutex.get());
    // Only the first matching entry is removed. An unknown listener leaves the list unchanged.
    for (int32_t i = 0; i < m_added.size(); ++i) {
        if (m_added[i] == listener) {
            unlist(m_added, i);
            return;
        }
    }
}

// A listener without an owner is listed without taking a reference.
void InputHandler::list(KbVector<iInputListener*>& target, iInputListener* listener)
{
    target.pushBack(listener);
    if (BaseObject* owner = listener->owner())
        owner->addRef();
}

void InputHandler::unlist(KbVector<iInputListener*>& target, int32_t index)
{
    // The listener is read before the erase so that its owner can be released afterwards.
    iInputListener* listener = target[index];
    target.erase(target.begin() + index);
    if (BaseObject* owner = listener->owner())
        owner->release();
}

void InputHandler::clearDispatch()
{
    // Removes entries from the back, so the remaining entries are never shifted.
    while (!m_dispatch.empty())
        unlist(m_dispatch, m_dispatch.size() - 1);
}

} // namespace Kb2
