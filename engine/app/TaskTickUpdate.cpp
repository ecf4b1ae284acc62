/*
 * Each tick passes its time step to the installed scene-graph hooks, first for the game tree, then
 * for the animation tree.
 */
#include "engine/app/TaskTickUpdate.h"

#include "engine/scene/SceneGraphHooks.h"

namespace Kb2 {

TaskTickUpdate::TaskTickUpdate(BaseObject* gameTree, BaseObject* animationTree)
    : m_gameTree(gameTree), m_animationTree(animationTree)
{
}

void TaskTickUpdate::tick(int ms)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    // No hooks installed: neither tree advances.
    if (!hooks)
        return;
    if (m_gameTree)
        hooks->updateTree(m_gameTree.get(), ms);
    if (m_animationTree)
        hooks->tickAnimations(m_animationTree.get(), ms);
}

} // namespace Kb2
