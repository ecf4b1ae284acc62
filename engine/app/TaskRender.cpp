/*
 * Each tick passes the game tree to the installed hooks' renderFrame; without hooks no frame is
 * drawn.
 */
#include "engine/app/TaskRender.h"

#include "engine/scene/SceneGraphHooks.h"

namespace Kb2 {

TaskRender::TaskRender(BaseObject* gameTree) : m_gameTree(gameTree) {}

void TaskRender::tick(int)
{
    if (SceneGraphHooks* hooks = SceneGraphHooks::installed())
        hooks->renderFrame(m_gameTree.get());
}

} // namespace Kb2
