// Turns the game window's input messages into calls on input listeners. It
// queues mouse, wheel and key messages as they arrive; on every tick (it is
// the first task of a frame) it rebuilds its dispatch list from the game
// tree, puts the explicitly added listeners behind, reverses the list so
// that the topmost node and the latest added listener are asked first, and
// offers each queued event down the list until one consumes it.
//
// Gathering walks the game tree in pre-order: an obsolete or hidden node has
// its listener and all below reset and is skipped; a modal listener resets
// and drops every listener gathered before it; a listener that receives
// input is gathered; when its children do not receive input the listeners
// below are reset and skipped. Each listed listener's owner is referenced
// while listed.
#pragma once

#include <deque>
#include <memory>

#include "engine/core/KbVector.h"
#include "engine/core/Message.h"
#include "engine/core/Mutex.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iMessageListener.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class iInputListener;

class InputHandler : public iMessageListener, public iTask, public iInstance<InputHandler> {
    KB2_CLASS_RECORD(InputHandler)

public:
    // The game tree may be absent (no node listeners are gathered then).
    explicit InputHandler(BaseObject* gameTree);
    ~InputHandler() override;
    InputHandler(const InputHandler&) = delete;
    InputHandler& operator=(const InputHandler&) = delete;

    // Run by the "inputhandler" command.
    static InputHandler* createInstance(BaseObject* gameTree);

    void onMessage(const Message& message) override;
    void tick(int ms) override;

    // Explicitly added listeners are asked before every node.
    void addListener(iInputListener* listener);
    void removeListener(iInputListener* listener);

    const KbVector<iInputListener*>& getAddedListeners() const { return m_added; }
    size_t getQueueLength() const { return m_queue.size(); }

    // Calls reset on every listener below the node (not the node's own).
    static void resetSubtree(BaseObject* node);

private:
    void gather(BaseObject* node);
    void list(KbVector<iInputListener*>& target, iInputListener* listener);
    void unlist(KbVector<iInputListener*>& target, int32_t index);
    void clearDispatch();
    void offer(const Message& message);

    std::deque<Message> m_queue;
    std::unique_ptr<Mutex> m_mutex;
    SmartPtr<BaseObject> m_gameTree;
    KbVector<iInputListener*> m_dispatch;
    KbVector<iInputListener*> m_added;
};

} // namespace Kb2
