// A run of 16-bit indices on the device that drawing contexts write into.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class IndexBuffer : public BaseObject {
    KB2_CLASS_RECORD(IndexBuffer)

public:
    // A discarding lock starts the buffer afresh; fails while locked.
    virtual bool lock(bool discard) = 0;
    // Fails while not locked.
    virtual bool unlock() = 0;
    // The locked indices, null while unlocked.
    virtual void* lockedData() = 0;
};

} // namespace Kb2
