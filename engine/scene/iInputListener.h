// The interface through which the input handler hands mouse and keyboard
// events to scene-graph nodes and other receivers. Each event operation
// returns true when it consumed the event; the input handler stops at the
// first that does. Three flags decide who is asked: a listener that
// receives input is put in the dispatch list; when its children do not
// receive input, the listeners below its node are reset and left out; a
// modal listener resets and drops every listener gathered before it.
#pragma once

#include <cstdint>

#include "engine/core/ClassRecords.h"
#include "engine/core/Interface.h"

namespace Kb2 {

class BaseObject;
class KeyboardMessageData;
class MouseMessageData;
class ScrollMessageData;

class iInputListener : public Interface {
    KB2_CLASS_RECORD(iInputListener)

public:
    iInputListener();
    iInputListener(const iInputListener& other);
    iInputListener& operator=(const iInputListener& other);
    // Leaves the input handler's explicitly added listeners.
    ~iInputListener() override;

    // The reference-counted object behind the listener (the input handler
    // holds a reference to it while the listener is listed); none here.
    BaseObject* owner() { return interfaceOwner(); }

    virtual bool onKeyDown(KeyboardMessageData* data);
    virtual bool onKeyUp(KeyboardMessageData* data);
    virtual bool onChar(KeyboardMessageData* data);
    virtual bool onMouseMove(MouseMessageData* data);
    virtual bool onMouseDown(MouseMessageData* data);
    virtual bool onMouseUp(MouseMessageData* data);
    virtual bool onMiddleDown(MouseMessageData* data);
    virtual bool onMiddleUp(MouseMessageData* data);
    virtual bool onRightDown(MouseMessageData* data);
    virtual bool onRightUp(MouseMessageData* data);
    virtual bool onScroll(ScrollMessageData* data);
    // The listener stops getting input for now (its node is hidden, a modal
    // listener took over, input was switched off above it).
    virtual void reset();

    bool receivesInput() const { return m_receivesInput != 0; }
    void setReceivesInput(bool value) { m_receivesInput = value ? 1 : 0; }
    bool childrenReceiveInput() const { return m_childrenReceiveInput != 0; }
    void setChildrenReceiveInput(bool value) { m_childrenReceiveInput = value ? 1 : 0; }
    bool isModal() const { return m_modal != 0; }
    void setModal(bool value) { m_modal = value ? 1 : 0; }

private:
    uint8_t m_receivesInput;
    uint8_t m_childrenReceiveInput;
    uint8_t m_modal;
};

} // namespace Kb2
