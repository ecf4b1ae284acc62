// A lock counter shared by the lockable device resources: the first lock
// does the work (doLock) and remembers whether it was read-only; later locks
// only count, except that a write lock while the first lock was read-only
// fails. The last unlock does the unlocking work (doUnlock).
#pragma once

#include <cstdint>

#include "engine/core/Interface.h"

namespace Kb2 {

class Lockable : public Interface {
public:
    Lockable() : lockCount(0), lockFlag(false) {}

    virtual bool lock(bool readOnly);
    virtual bool unlock();
    virtual bool doLock(bool readOnly) = 0;
    virtual bool doUnlock() = 0;

    bool isLocked() const { return lockCount > 0; }

    int32_t lockCount;
    bool lockFlag;
};

} // namespace Kb2
