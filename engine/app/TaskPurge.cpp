#include "engine/app/TaskPurge.h"

#include "engine/app/SceneGraphHooks.h"

namespace Kb2 {

TaskPurge::TaskPurge(BaseObject* gameTree, BaseObject* animationTree)
    : m_gameTree(gameTree), m_animationTree(animationTree)
{
}

void TaskPurge::tick(int)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    if (!hooks)
        return;
    if (m_gameTree)
        purgeTree(m_gameTree.get());
    if (m_animationTree)
        hooks->purgeAnimations(m_animationTree.get());
}

void TaskPurge::purgeTree(BaseObject* node)
{
    SceneGraphHooks* hooks = SceneGraphHooks::installed();
    if (!hooks || !node)
        return;
    BaseObject* child = hooks->firstChild(node);
    while (child) {
        BaseObject* next = hooks->nextSibling(child);
        purgeTree(child);
        child = next;
    }
    if (!hooks->isObsolete(node))
        return;
    BaseObject* parent = hooks->parent(node);
    BaseObject* next = hooks->nextSibling(node);
    if (parent) {
        BaseObject* first = hooks->firstChild(parent);
        if (first == node) {
            hooks->setFirstChild(parent, next);
        } else {
            BaseObject* before = first;
            while (before && hooks->nextSibling(before) != node)
                before = hooks->nextSibling(before);
            if (before)
                hooks->setNextSibling(before, next);
        }
    }
    hooks->setParent(node, nullptr);
    hooks->setNextSibling(node, nullptr);
    hooks->clearObsolete(node);
    node->release();
}

} // namespace Kb2
