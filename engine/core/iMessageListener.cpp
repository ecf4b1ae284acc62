/*
 * Each new listener, copies included, joins the window handler when one exists; the destructor
 * tells MessageHandler so the listener is dropped.
 */
#include "engine/core/iMessageListener.h"

#include "engine/core/MessageHandler.h"

namespace Kb2 {

iMessageListener::iMessageListener()
{
    if (MessageHandler* handler = MessageHandler::getWindowHandler())
        handler->addListener(this);
}

iMessageListener::iMessageListener(const iMessageListener&) : iMessageListener()
{
}

iMessageListener::~iMessageListener()
{
    MessageHandler::listenerDestroyed(this);
}

} // namespace Kb2
