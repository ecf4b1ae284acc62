// Built-in task: advances the game tree (every node that is neither
// obsolete nor suspended, depth first, the root always) and then the
// animation tree by the frame's time step.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class TaskTickUpdate : public iTask {
    KB2_CLASS_RECORD(TaskTickUpdate)

public:
    // Either tree may be absent.
    TaskTickUpdate(BaseObject* gameTree, BaseObject* animationTree);

    void tick(int ms) override;

private:
    SmartPtr<BaseObject> m_gameTree;
    SmartPtr<BaseObject> m_animationTree;
};

} // namespace Kb2
