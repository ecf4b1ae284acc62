/*
 * Looks up the object's drawing interface through getInterface; null objects give null.
 */
#include "engine/scene/iRenderable.h"

#include "engine/core/BaseObject.h"

namespace Kb2 {

iRenderable* iRenderable::of(BaseObject* object)
{
    if (!object)
        return nullptr;
    return static_cast<iRenderable*>(object->getInterface(&classInfo()));
}

} // namespace Kb2
