#include "engine/app/TaskTickUpdate.h"

#include "engine/app/SceneGraphHooks.h"

namespace Kb2 {

TaskTickUpdate::TaskTickUpdate(BaseObject* gameTree, BaseObject* animationTree)
    : m_gameTree(gameTree), m_animationTree(animationTree)
{
}

void TaskTickUpdate::tick(int ms)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    if (!hooks)
        return;
    if (m_gameTree)
        updateTree(m_gameTree.get(), ms);
    if (m_animationTree)
        hooks->tickAnimations(m_animationTree.get(), ms);
}

void TaskTickUpdate::updateTree(BaseObject* node, int ms)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    if (!hooks || !node)
        return;
    hooks->updateNode(node, ms);
    for (BaseObject* child = hooks->firstChild(node); child; child = hooks->nextSibling(child)) {
        if (!hooks->isObsolete(child) && !hooks->isSuspended(child))
            updateTree(child, ms);
    }
}

} // namespace Kb2
