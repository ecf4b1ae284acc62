#include "engine/core/Interface.h"

#include "engine/core/ClassRecords.h"

namespace Kb2 {

// Supplies the root class record from ClassRecords for both lookups; the base interface names no
// owner object.
const ClassInfo& Interface::classInfo()
{
    return ClassRecords::Interface();
}

const ClassInfo* Interface::getClassInfo() const
{
    return &classInfo();
}

Interface::~Interface() = default;

BaseObject* Interface::interfaceOwner()
{
    return nullptr;
}

} // namespace Kb2
