/*
 * Gives every input listener its default state and behaviour. A new listener receives input, lets
 * its children receive it and is not modal. Each event operation returns false, so it never
 * consumes an event, and reset does nothing.
 */
#include "engine/scene/iInputListener.h"

#include "engine/scene/InputHandler.h"

namespace Kb2 {

// The flags are stored as bytes and read back as bools by the accessors in the header.
iInputListener::iInputListener() : m_receivesInput(1), m_childrenReceiveInput(1), m_modal(0) {}

iInputListener::iInputListener(const iInputListener& other)
    : Interface(other),
      m_receivesInput(other.m_receivesInput),
      m_childrenReceiveInput(other.m_childrenReceiveInput),
      m_modal(other.m_modal)
{
}

// Only the three flags are assigned here; the copy constructor also copies the Interface base.
iInputListener& iInputListener::operator=(const iInputListener& other)
{
    m_receivesInput = other.m_receivesInput;
    m_childrenReceiveInput = other.m_childrenReceiveInput;
    m_modal = other.m_modal;
    return *this;
}

// The listener is taken out of the handler's list while the handler still exists, so the handler
// never asks a destroyed listener.
iInputListener::~iInputListener()
{
    if (InputHandler* handler = InputHandler::getInstance())
        handler->removeListener(this);
}

// False lets the input handler pass the event on to the next listener.
bool iInputListener::onKeyDown(KeyboardMessageData*) { return false; }
bool iInputListener::onKeyUp(KeyboardMessageData*) { return false; }
bool iInputListener::onChar(KeyboardMessageData*) { return false; }
bool iInputListener::onMouseMove(MouseMessageData*) { return false; }
bool iInputListener::onMouseDown(MouseMessageData*) { return false; }
bool iInputListener::onMouseUp(MouseMessageData*) { return false; }
bool iInputListener::onMiddleDown(MouseMessageData*) { return false; }
bool iInputListener::onMiddleUp(MouseMessageData*) { return false; }
bool iInputListener::onRightDown(MouseMessageData*) { return false; }
bool iInputListener::onRightUp(MouseMessageData*) { return false; }
bool iInputListener::onScroll(ScrollMessageData*) { return false; }
void iInputListener::reset() {}

} // namespace Kb2
