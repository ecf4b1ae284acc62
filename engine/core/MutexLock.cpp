/*
 * Locks in the constructor and unlocks in the destructor, doing neither for a null mutex.
 */
#include "engine/core/MutexLock.h"

namespace Kb2 {

MutexLock::MutexLock(Mutex* mutex) : m_mutex(mutex)
{
    if (m_mutex)
        m_mutex->lock();
}

MutexLock::~MutexLock()
{
    if (m_mutex)
        m_mutex->unlock();
    m_mutex = nullptr;
}

} // namespace Kb2
