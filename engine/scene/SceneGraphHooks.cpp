/*
 * Default game-tree walks behind the installed scene-graph hooks. updateTree updates a node and
 * then recurses into each child that is neither obsolete nor suspended. purgeTree removes obsolete
 * nodes bottom-up through the link setters, which do nothing here. The destructor clears the
 * installed pointer when it points at this object, so a destroyed hooks object does not stay
 * installed.
 */
#include "engine/scene/SceneGraphHooks.h"

#include "engine/core/BaseObject.h"
#include "engine/scene/iInputListener.h"

namespace Kb2 {

SceneGraphHooks::~SceneGraphHooks()
{
    if (s_installed == this)
        s_installed = nullptr;
}

void SceneGraphHooks::updateTree(BaseObject* node, int ms)
{
    if (!node)
        return;
    // The node passed in is always updated; only its children are filtered, so the caller decides
    // about the root.
    updateNode(node, ms);
    for (BaseObject* child = firstChild(node); child; child = nextSibling(child)) {
        if (!isObsolete(child) && !isSuspended(child))
            updateTree(child, ms);
    }
}

void SceneGraphHooks::purgeTree(BaseObject* node)
{
    if (!node)
        return;
    BaseObject* child = firstChild(node);
    while (child) {
        // The sibling is read first because purgeTree(child) clears the child's next-sibling link
        // when it unlinks it.
        BaseObject* next = nextSibling(child);
        purgeTree(child);
        child = next;
    }
    // Children are purged before this check, so a live node keeps only its live descendants.
    if (!isObsolete(node))
        return;
    BaseObject* up = parent(node);
    BaseObject* next = nextSibling(node);
    if (up) {
        BaseObject* first = firstChild(up);
        // As the head of the chain, the node is replaced by its next sibling. Otherwise the chain
        // is scanned for its predecessor, and if none is found the parent's links stay as they
        // are.
        if (first == node) {
            setFirstChild(up, next);
        } else {
            BaseObject* before = first;
            while (before && nextSibling(before) != node)
                before = nextSibling(before);
            if (before)
                setNextSibling(before, next);
        }
    }
    setParent(node, nullptr);
    setNextSibling(node, nullptr);
    clearObsolete(node);
    // The tree's reference is released only after the links and the mark are cleared.
    node->release();
}

void SceneGraphHooks::setFirstChild(BaseObject*, BaseObject*) {}

void SceneGraphHooks::setNextSibling(BaseObject*, BaseObject*) {}

void SceneGraphHooks::setParent(BaseObject*, BaseObject*) {}

void SceneGraphHooks::clearObsolete(BaseObject*) {}

iInputListener* SceneGraphHooks::inputListener(BaseObject* node)
{
    if (!node)
        return nullptr;
    return static_cast<iInputListener*>(node->getInterface(&iInputListener::classInfo()));
}

} // namespace Kb2
