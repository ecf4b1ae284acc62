// The mutex over a critical section (recursive: the holder may lock again).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Mutex.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

class MutexWin32 : public Mutex {
public:
    explicit MutexWin32(const char* label);
    ~MutexWin32() override;
    MutexWin32(const MutexWin32&) = delete;
    MutexWin32& operator=(const MutexWin32&) = delete;

    bool unlock() override;
    bool lock() override;

    // How often the mutex is held (informational).
    int32_t getDepth() const { return m_depth; }
    const std::string& getName() const { return m_name; }

private:
    CRITICAL_SECTION m_section;
    int32_t m_depth;
    std::string m_name;
};

} // namespace Kb2
