// Built-in task: draws the game tree into the renderer and presents the
// frame; it runs last in every frame.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class TaskRender : public iTask {
    KB2_CLASS_RECORD(TaskRender)

public:
    explicit TaskRender(BaseObject* gameTree);

    void tick(int ms) override;

private:
    SmartPtr<BaseObject> m_gameTree;
};

} // namespace Kb2
