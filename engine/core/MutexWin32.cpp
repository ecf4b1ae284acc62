/*
 * Backs Mutex with a Win32 critical section. create returns null rather than throwing when
 * allocation fails, and a null label becomes an empty name.
 */
#include "engine/core/MutexWin32.h"

#include <new>

namespace Kb2 {

Mutex* Mutex::create(const char* label)
{
    return new (std::nothrow) MutexWin32(label);
}

MutexWin32::MutexWin32(const char* label) : m_depth(0), m_name(label ? label : "")
{
    InitializeCriticalSection(&m_section);
}

MutexWin32::~MutexWin32()
{
    DeleteCriticalSection(&m_section);
}

bool MutexWin32::lock()
{
    EnterCriticalSection(&m_section);
    // Counted after entering, so only the holder changes the depth.
    ++m_depth;
    return true;
}

bool MutexWin32::unlock()
{
    --m_depth;
    LeaveCriticalSection(&m_section);
    return true;
}

} // namespace Kb2
