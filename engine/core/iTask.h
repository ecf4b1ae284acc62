// One job of per-frame work in the task manager's list. A task is ticked
// only while it is enabled and registered; its start operation runs once
// before its first tick, and stop when the task manager goes away.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class iTask : public BaseObject {
    KB2_CLASS_RECORD(iTask)

public:
    iTask();

    virtual void start();
    virtual void tick(int ms);
    virtual void stop();
    virtual void setEnabled(bool enabled);

    bool isEnabled() const { return m_enabled != 0; }
    // A marked task is taken out of the list at its next turn, unticked.
    bool isMarkedForRemoval() const { return m_removeMark != 0; }
    void markForRemoval() { m_removeMark = 1; }
    bool isRegistered() const { return m_registered != 0; }
    void setRegistered(bool registered) { m_registered = registered ? 1 : 0; }
    bool isStarted() const { return m_started != 0; }
    void setStarted(bool started) { m_started = started ? 1 : 0; }
    bool isBusy() const { return m_busy != 0; }
    void setBusy(bool busy) { m_busy = busy ? 1 : 0; }

private:
    uint8_t m_enabled;
    uint8_t m_removeMark;
    uint8_t m_registered;
    uint8_t m_started;
    uint8_t m_busy;
};

} // namespace Kb2
