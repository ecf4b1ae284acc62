// Holds a mutex for the life of a block; a null mutex is allowed and does
// nothing.
#pragma once

#include "engine/core/Mutex.h"

namespace Kb2 {

class MutexLock {
public:
    explicit MutexLock(Mutex* mutex);
    virtual ~MutexLock();
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* m_mutex;
};

} // namespace Kb2
