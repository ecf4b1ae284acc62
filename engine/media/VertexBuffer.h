// A run of vertices on the device that drawing contexts write into.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/media/Lockable.h"

namespace Kb2 {

class VertexBuffer : public BaseObject, public Lockable {
    KB2_CLASS_RECORD(VertexBuffer)

public:
    BaseObject* interfaceOwner() override { return this; }
    // The locked vertices, null while unlocked.
    virtual void* lockedData() = 0;
};

} // namespace Kb2
