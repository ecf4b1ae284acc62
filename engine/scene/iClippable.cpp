/*
 * Looks up the object's clipping interface through getInterface; null objects give null.
 */
#include "engine/scene/iClippable.h"

#include "engine/core/BaseObject.h"

namespace Kb2 {

iClippable* iClippable::of(BaseObject* object)
{
    if (!object)
        return nullptr;
    return static_cast<iClippable*>(object->getInterface(&classInfo()));
}

} // namespace Kb2
