// Runs the per-frame tasks in list order. The main loop records the clock
// (previousTime := currentTime, currentTime := readClock()) and calls tick.
// Tasks added or removed while tasks run are queued and applied after the
// whole pass. Frame statistics (shortest, longest and average frame time)
// are kept per interval of one second. Main thread only, except that the
// current time may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class TaskManager : public BaseObject, public iInstance<TaskManager> {
    KB2_CLASS_RECORD(TaskManager)

public:
    TaskManager();
    // Unregisters and stops every listed task.
    ~TaskManager() override;
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    virtual void resetStatistics();
    // Runs the tasks with the time since the previous tick, uncapped (a
    // clock that went backwards gives 0).
    virtual void tick();
    // Milliseconds of the monotonic clock, 64 bits wide (the 32-bit system
    // clock is widened, so its wrap-around is no jump).
    virtual int64_t readClock();

    // Immediate while no tick runs, else queued for the end of the pass.
    void addTask(const SmartPtr<iTask>& task);
    void removeTask(const SmartPtr<iTask>& task);

    const KbVector<SmartPtr<iTask>>& getTasks() const { return m_tasks; }

    uint64_t frameCounter;
    // Written by the main loop; also read by the picture loader thread when
    // it stamps a new image's last use, hence atomic.
    std::atomic<int64_t> currentTime;
    int64_t previousTime;
    int64_t shortestFrame;
    int64_t longestFrame;
    float averageFrame;
    // Milliseconds per frame; 0 here, 16 in the timed manager.
    int64_t frameTime;
    int64_t statisticsInterval;
    int64_t intervalStartTime;
    uint64_t intervalStartFrame;
    // Adding a listed task moves it to the end instead of listing it twice.
    bool unique;

protected:
    // One pass over the tasks with the time step.
    void runTasks(int64_t step);
    // Takes a reading of the 32-bit system clock into the 64-bit clock: the
    // first reading starts it, each later one adds the time since the last.
    int64_t advanceClock(uint32_t reading);

private:
    void applyPending();
    void insert(const SmartPtr<iTask>& task);
    void erase(const SmartPtr<iTask>& task);

    KbVector<SmartPtr<iTask>> m_tasks;
    KbVector<std::pair<bool, SmartPtr<iTask>>> m_pending;
    int32_t m_depth;
    uint32_t m_lastReading;
    int64_t m_clock;
    bool m_clockStarted;
};

} // namespace Kb2
