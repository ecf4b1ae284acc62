// The task manager of the main loop: paces frames to the frame time,
// sleeping for the rest of a frame that came too early, and caps the time
// step handed to the tasks at 100 ms.
#pragma once

#include <cstdint>

#include "engine/core/TaskManager.h"

namespace Kb2 {

class TaskmanagerTimed : public TaskManager {
    KB2_CLASS_RECORD(TaskmanagerTimed)

public:
    static const int64_t MAX_STEP = 100;
    static const int64_t DEFAULT_FRAME_TIME = 16;

    TaskmanagerTimed();

    // Run by the "taskmanager" command; stores the manager as the task
    // manager singleton.
    static TaskmanagerTimed* createInstance();

    void tick() override;

protected:
    virtual void sleep(int64_t ms);
};

} // namespace Kb2
