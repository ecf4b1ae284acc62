/*
 * Counts nested locks so only the outermost lock and the last unlock call doLock and doUnlock.
 */
#include "engine/media/Lockable.h"

namespace Kb2 {

bool Lockable::lock(bool readOnly)
{
    if (lockCount <= 0) {
        if (!doLock(readOnly))
            return false;
        lockFlag = readOnly;
        lockCount = 1;
        return true;
    }
    // Example: after a read-only first lock, lock(false) fails and lock(true) nests to a count of
    // 2.
    if (!readOnly && lockFlag)
        return false;
    ++lockCount;
    return true;
}

bool Lockable::unlock()
{
    // Unlocking while not locked does nothing. The result is true in every case, and doUnlock's
    // result is ignored.
    if (lockCount > 0) {
        --lockCount;
        if (lockCount == 0)
            doUnlock();
    }
    return true;
}

} // namespace Kb2
