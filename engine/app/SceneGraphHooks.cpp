/*
 * Clears the installed-hooks pointer when the installed object is destroyed, and finds a node's
 * input-listener interface.
 */
#include "engine/app/SceneGraphHooks.h"

#include "engine/core/BaseObject.h"
#include "engine/scene/iInputListener.h"

namespace Kb2 {

SceneGraphHooks::~SceneGraphHooks()
{
    // Another object's destruction leaves the installed hooks in place.
    if (s_installed == this)
        s_installed = nullptr;
}

iInputListener* SceneGraphHooks::inputListener(BaseObject* node)
{
    if (!node)
        return nullptr;
    return static_cast<iInputListener*>(node->getInterface(&iInputListener::classInfo()));
}

} // namespace Kb2
