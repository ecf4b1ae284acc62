/*
 * Each tick hands the stored trees to the installed scene-graph hooks; a tree left absent at
 * construction is skipped.
 */
#include "engine/app/TaskPurge.h"

#include "engine/scene/SceneGraphHooks.h"

namespace Kb2 {

TaskPurge::TaskPurge(BaseObject* gameTree, BaseObject* animationTree)
    : m_gameTree(gameTree), m_animationTree(animationTree)
{
}

void TaskPurge::tick(int)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    // With no hooks installed, neither tree is purged this frame.
    if (!hooks)
        return;
    if (m_gameTree)
        hooks->purgeTree(m_gameTree.get());
    if (m_animationTree)
        hooks->purgeAnimations(m_animationTree.get());
}

} // namespace Kb2
