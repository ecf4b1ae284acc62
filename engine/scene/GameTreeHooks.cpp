#include "engine/scene/GameTreeHooks.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTree.h"

namespace Kb2 {

namespace {

// The game tree is made of nodes and the animation tree of modifiers.
GameNode* asNode(BaseObject* object)
{
    return static_cast<GameNode*>(object);
}

} // namespace

GameTreeHooks& GameTreeHooks::instance()
{
    static GameTreeHooks hooks;
    return hooks;
}

BaseObject* GameTreeHooks::firstChild(BaseObject* node)
{
    return node ? asNode(node)->firstChild() : nullptr;
}

BaseObject* GameTreeHooks::nextSibling(BaseObject* node)
{
    return node ? asNode(node)->nextSibling() : nullptr;
}

BaseObject* GameTreeHooks::parent(BaseObject* node)
{
    return node ? asNode(node)->parent() : nullptr;
}

bool GameTreeHooks::isObsolete(BaseObject* node)
{
    return node && asNode(node)->isObsolete();
}

bool GameTreeHooks::isVisible(BaseObject* node)
{
    return node && asNode(node)->isVisible();
}

bool GameTreeHooks::isSuspended(BaseObject* node)
{
    return node && asNode(node)->isSuspended();
}

void GameTreeHooks::updateTree(BaseObject* node, int ms)
{
    GameTree::updateNodes(asNode(node), ms);
}

void GameTreeHooks::purgeTree(BaseObject* node)
{
    GameTree::purgeNodes(asNode(node));
}

void GameTreeHooks::updateNode(BaseObject* node, int ms)
{
    if (node)
        asNode(node)->updateTree(ms);
}

void GameTreeHooks::tickAnimations(BaseObject* animationTree, int ms)
{
    AnimTree::tick(static_cast<Modifier*>(animationTree), ms);
}

void GameTreeHooks::purgeAnimations(BaseObject* animationTree)
{
    AnimTree::purge(static_cast<Modifier*>(animationTree));
}

void GameTreeHooks::renderFrame(BaseObject*) {}

} // namespace Kb2
