/*
 * Keeps an ordered list of reference-counted tasks and runs it once per tick with the elapsed
 * milliseconds. A depth counter marks a pass in progress. Add and remove requests made during a
 * pass are queued as (true for add, task) pairs and replayed in order when the outermost pass
 * ends. Each pass also updates the frame statistics, and the 32-bit system clock is widened into a
 * 64-bit count.
 */
#include "engine/core/TaskManager.h"

#include "platform/winmm/winmm.h"

namespace Kb2 {

TaskManager::TaskManager()
    : frameCounter(0),
      currentTime(0),
      previousTime(0),
      shortestFrame(0x7FFFFFFF),
      longestFrame(-1),
      averageFrame(-1.0f),
      frameTime(0),
      statisticsInterval(1000),
      intervalStartTime(0),
      intervalStartFrame(0),
      unique(true),
      m_depth(0),
      m_lastReading(0),
      m_clock(0),
      m_clockStarted(false)
{
}

TaskManager::~TaskManager()
{
    // Each task is unregistered before it is stopped, and queued changes are dropped without being
    // applied.
    for (SmartPtr<iTask>& task : m_tasks) {
        task->setRegistered(false);
        task->stop();
    }
    m_tasks.clear();
    m_pending.clear();
}

void TaskManager::resetStatistics()
{
    averageFrame = -1.0f;
    intervalStartTime = currentTime;
    intervalStartFrame = frameCounter;
}

void TaskManager::tick()
{
    int64_t step = currentTime - previousTime;
    runTasks(step < 0 ? 0 : step);
}

int64_t TaskManager::readClock()
{
    // Raises the timer resolution to 1 ms for this one reading only.
    timeBeginPeriod(1);
    uint32_t reading = timeGetTime();
    timeEndPeriod(1);
    return advanceClock(reading);
}

int64_t TaskManager::advanceClock(uint32_t reading)
{
    // For example, a last reading of 0xFFFFFFF0 followed by 0x10 adds 32 rather than jumping
    // backwards.
    if (!m_clockStarted) {
        m_clockStarted = true;
        m_clock = reading;
    } else {
        // Unsigned difference: exact across the 32-bit wrap.
        m_clock += static_cast<uint32_t>(reading - m_lastReading);
    }
    m_lastReading = reading;
    return m_clock;
}

void TaskManager::addTask(const SmartPtr<iTask>& task)
{
    if (!task)
        return;
    // Inside a pass, changing m_tasks would shift the indices the loop is walking.
    if (m_depth > 0)
        m_pending.pushBack(std::make_pair(true, task));
    else
        insert(task);
}

void TaskManager::removeTask(const SmartPtr<iTask>& task)
{
    if (!task)
        return;
    if (m_depth > 0)
        m_pending.pushBack(std::make_pair(false, task));
    else
        erase(task);
}

void TaskManager::runTasks(int64_t step)
{
    ++m_depth;
    // The list keeps its length during the pass: changes are queued.
    int32_t count = m_tasks.size();
    for (int32_t i = 0; i < count; ++i) {
        SmartPtr<iTask> task = m_tasks[i];
        // A removal mark is handled here as a queued removal, applied after the pass.
        if (task->isMarkedForRemoval()) {
            removeTask(task);
            continue;
        }
        if (!task->isEnabled() || !task->isRegistered())
            continue;
        // start runs once, on the first pass in which the task is both enabled and registered.
        if (!task->isStarted()) {
            task->start();
            task->setStarted(true);
        }
        task->tick(static_cast<int>(step));
    }
    // Only the outermost pass applies the queue; a nested runTasks started from a task's tick
    // leaves the queue alone.
    if (--m_depth == 0)
        applyPending();

    // For example, with the 1000 ms interval, 60 frames counted over 1000 ms give an average of
    // about 16.67 ms. The shortest and longest values then restart for the next interval.
    if (statisticsInterval > 0 && currentTime - intervalStartTime >= statisticsInterval) {
        uint64_t frames = frameCounter - intervalStartFrame;
        // With no frames counted, the previous average is kept.
        if (frames > 0)
            averageFrame = static_cast<float>(currentTime - intervalStartTime) / static_cast<float>(frames);
        intervalStartTime = currentTime;
        intervalStartFrame = frameCounter;
        shortestFrame = 0x7FFFFFFF;
        longestFrame = -1;
    }
    ++frameCounter;
}

void TaskManager::applyPending()
{
    while (!m_pending.empty()) {
        // Works on a copy and clears the queue before applying it, repeating until the queue stays
        // empty.
        KbVector<std::pair<bool, SmartPtr<iTask>>> pending;
        pending.assign(m_pending);
        m_pending.clear();
        for (const std::pair<bool, SmartPtr<iTask>>& change : pending) {
            if (change.first)
                insert(change.second);
            else
                erase(change.second);
        }
    }
}

void TaskManager::insert(const SmartPtr<iTask>& task)
{
    // A copy: the argument may be the listed entry itself.
    SmartPtr<iTask> added(task);
    if (unique)
        m_tasks.remove(added);
    m_tasks.pushBack(added);
}

void TaskManager::erase(const SmartPtr<iTask>& task)
{
    m_tasks.remove(task);
}

} // namespace Kb2
