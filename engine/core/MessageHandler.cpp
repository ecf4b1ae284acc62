/*
 * sendMessage queues each message and, when no delivery is running, drains the queue, passing each
 * message to every listener before popping it. m_depth marks a delivery in progress; while it is
 * nonzero, add and remove calls are stored in m_pending and replayed in order once the outermost
 * delivery ends. A process-wide list of live handlers, guarded by a mutex, lets listenerDestroyed
 * reach each handler, which drops that listener's pending changes and then removes or nulls its
 * entries.
 */
#include "engine/core/MessageHandler.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/iMessageListener.h"

namespace Kb2 {

namespace {

// Cleared by that handler's destructor.
MessageHandler* s_windowHandler = nullptr;

// Every live handler, so that a destroyed listener can leave all of them.
std::mutex s_handlersMutex;
std::vector<MessageHandler*>& liveHandlers()
{
    // Allocated on the heap and never freed, so the list stays usable for handlers destroyed
    // during static destruction.
    static std::vector<MessageHandler*>* handlers = new std::vector<MessageHandler*>();
    return *handlers;
}

} // namespace

MessageHandler::MessageHandler(bool unique) : m_depth(0), m_unique(unique)
{
    std::lock_guard<std::mutex> lock(s_handlersMutex);
    liveHandlers().push_back(this);
}

MessageHandler::~MessageHandler()
{
    if (s_windowHandler == this)
        s_windowHandler = nullptr;
    std::lock_guard<std::mutex> lock(s_handlersMutex);
    std::vector<MessageHandler*>& handlers = liveHandlers();
    handlers.erase(std::remove(handlers.begin(), handlers.end(), this), handlers.end());
}

void MessageHandler::setWindowHandler(MessageHandler* handler)
{
    s_windowHandler = handler;
}

MessageHandler* MessageHandler::getWindowHandler()
{
    return s_windowHandler;
}

void MessageHandler::addListener(iMessageListener* listener)
{
    if (!listener)
        return;
    // Outside a delivery the list changes at once; inside one the change waits, so the delivery
    // loop sees a stable list.
    if (m_depth < 1)
        insert(listener);
    else
        m_pending.pushBack(std::make_pair(true, listener));
}

void MessageHandler::removeListener(iMessageListener* listener)
{
    if (!listener)
        return;
    if (m_depth < 1)
        erase(listener);
    else
        m_pending.pushBack(std::make_pair(false, listener));
}

void MessageHandler::sendMessage(const Message& message)
{
    // Queued first: a nested send only appends and returns, and the outer loop delivers it after
    // the current message.
    m_queue.push_back(message);
    if (m_depth > 0)
        return;
    ++m_depth;
    while (!m_queue.empty()) {
        // The list keeps its length during a delivery: changes are deferred,
        // and a destroyed listener's entries are only cleared to null.
        for (int i = 0; i < m_listeners.size(); ++i) {
            iMessageListener* listener = m_listeners[i];
            if (listener)
                listener->onMessage(m_queue.front());
        }
        // Popped only after every listener has seen it, so a nested send still lands behind it.
        m_queue.pop_front();
    }
    --m_depth;
    if (m_depth == 0) {
        // Null entries left by destroyed listeners are purged here, at depth 0, before the
        // deferred changes are applied.
        while (m_listeners.contains(nullptr))
            m_listeners.remove(nullptr);
        applyPending();
    }
}

void MessageHandler::insert(iMessageListener* listener)
{
    m_listeners.pushBack(listener);
    // Example: with [A, B], adding A gives [A, B, A]; the scan stops before the last entry and
    // erases the A at index 0, leaving [B, A].
    if (m_unique) {
        for (int i = 0; i < m_listeners.size() - 1; ++i) {
            if (m_listeners[i] == listener) {
                m_listeners.erase(m_listeners.begin() + i);
                break;
            }
        }
    }
}

void MessageHandler::erase(iMessageListener* listener)
{
    m_listeners.remove(listener);
}

void MessageHandler::applyPending()
{
    KbVector<std::pair<bool, iMessageListener*>> pending;
    pending.assign(m_pending);
    m_pending.clear();
    for (const std::pair<bool, iMessageListener*>& change : pending) {
        if (change.first)
            insert(change.second);
        else
            erase(change.second);
    }
}

void MessageHandler::forget(iMessageListener* listener)
{
    for (int i = 0; i < m_pending.size();) {
        if (m_pending[i].second == listener)
            m_pending.erase(m_pending.begin() + i);
        else
            ++i;
    }
    if (m_depth < 1) {
        while (m_listeners.contains(listener))
            m_listeners.remove(listener);
    } else {
        // Nulling keeps indices and the length stable for the delivery loop that is running; the
        // purge after it removes the nulls.
        for (iMessageListener*& entry : m_listeners) {
            if (entry == listener)
                entry = nullptr;
        }
    }
}

void MessageHandler::listenerDestroyed(iMessageListener* listener)
{
    // The list is copied under the lock and forget runs outside it, so the mutex is not held while
    // handlers change.
    std::vector<MessageHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(s_handlersMutex);
        handlers = liveHandlers();
    }
    for (MessageHandler* handler : handlers)
        handler->forget(listener);
}

} // namespace Kb2
