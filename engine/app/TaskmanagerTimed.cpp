/*
 * Paces the main loop from the base manager's clock readings, tracking the longest and shortest
 * frame.
 */
#include "engine/app/TaskmanagerTimed.h"

#include "platform/kernel32/kernel32.h"

namespace Kb2 {

TaskmanagerTimed::TaskmanagerTimed()
{
    frameTime = DEFAULT_FRAME_TIME;
}

TaskmanagerTimed* TaskmanagerTimed::createInstance()
{
    TaskmanagerTimed* manager = new TaskmanagerTimed();
    TaskManager::setInstance(manager);
    return manager;
}

void TaskmanagerTimed::tick()
{
    int64_t delta = currentTime - previousTime;
    if (delta < 0)
        delta = 0; // the clock never runs backwards; be safe anyway
    // With frameTime 16 and a delta of 10 it sleeps 6 ms and re-reads the clock, so the step
    // counts the sleep.
    if (delta < frameTime) {
        sleep(frameTime - delta);
        currentTime = readClock();
        delta = currentTime - previousTime;
        if (delta < 0)
            delta = 0;
    }
    if (delta > longestFrame)
        longestFrame = delta;
    if (delta < shortestFrame)
        shortestFrame = delta;
    // The extremes keep the uncapped delta; a 250 ms frame is recorded as 250 but gives the tasks
    // 100.
    runTasks(delta > MAX_STEP ? MAX_STEP : delta);
}

void TaskmanagerTimed::sleep(int64_t ms)
{
    Sleep(static_cast<DWORD>(ms));
}

} // namespace Kb2
