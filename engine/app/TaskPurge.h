// Built-in task: takes the nodes marked obsolete out of the game tree
// (releasing the tree's reference to each), then removes the animation
// tree's finished modifiers.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class TaskPurge : public iTask {
    KB2_CLASS_RECORD(TaskPurge)

public:
    // Either tree may be absent.
    TaskPurge(BaseObject* gameTree, BaseObject* animationTree);

    void tick(int ms) override;

private:
    SmartPtr<BaseObject> m_gameTree;
    SmartPtr<BaseObject> m_animationTree;
};

} // namespace Kb2
