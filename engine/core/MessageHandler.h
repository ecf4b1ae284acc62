// The message broker. Messages are queued and delivered in order, each to
// every listener in list order; a message sent during a delivery is queued
// behind it. Listeners added or removed during a delivery are changed when
// the outermost delivery ends. Main thread only; the handler holds no
// references to its listeners.
#pragma once

#include <deque>
#include <utility>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/Message.h"

namespace Kb2 {

class iMessageListener;

class MessageHandler : public BaseObject {
    KB2_CLASS_RECORD(MessageHandler)

public:
    // With unique set, adding a listed listener moves it to the end.
    explicit MessageHandler(bool unique = false);
    ~MessageHandler() override;

    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    void addListener(iMessageListener* listener);
    void removeListener(iMessageListener* listener);
    void sendMessage(const Message& message);

    const KbVector<iMessageListener*>& getListeners() const { return m_listeners; }
    bool isUnique() const { return m_unique; }

    // The game window's handler, which new listeners join; set by the window.
    static void setWindowHandler(MessageHandler* handler);
    static MessageHandler* getWindowHandler();

    // Called by a listener's destructor: it leaves every handler at once and
    // is skipped by a delivery in progress.
    static void listenerDestroyed(iMessageListener* listener);

private:
    void insert(iMessageListener* listener);
    void erase(iMessageListener* listener);
    void applyPending();
    void forget(iMessageListener* listener);

    KbVector<iMessageListener*> m_listeners;
    KbVector<std::pair<bool, iMessageListener*>> m_pending;
    int m_depth;
    bool m_unique;
    std::deque<Message> m_queue;
};

} // namespace Kb2
