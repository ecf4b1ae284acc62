/*
 * Default behaviour of the root class: no interfaces, and debug texts built from the runtime class
 * record's name and the object's address.
 */
#include "engine/core/BaseObject.h"

#include "engine/core/StringConversion.h"

namespace Kb2 {

Interface* BaseObject::getInterface(const ClassInfo*)
{
    return nullptr;
}

std::string BaseObject::describe() const
{
    return getClassInfo()->name + ": " + pointerToString(this) + "; ";
}

std::string BaseObject::toString() const
{
    return getClassInfo()->name + ": " + pointerToString(this);
}

} // namespace Kb2
