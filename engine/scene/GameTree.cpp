/*
 * Implements GameNode's link operations on the parent, next-sibling and first-child pointers, and
 * the game tree's update and purge walks. Each link operation checks canLinkUnder, detaches the
 * node through removeFromParent and then splices it into the new chain. The walks first copy a
 * node's children into a list of counted pointers. A node that is unlinked or released during the
 * walk therefore stays alive until that list goes away. A child is visited only while it still has
 * the walked node as its parent.
 */
#include "engine/scene/GameTree.h"

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/TreeLinks.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

namespace {

typedef KbVector<SmartPtr<GameNode>> NodeList;

void collectChildren(const GameNode* node, NodeList& out)
{
    for (GameNode* child = node->firstChild(); child; child = child->nextSibling())
        out.pushBack(SmartPtr<GameNode>(child));
}

} // namespace

// The link operations of GameNode.

void GameNode::unlinkFromParent()
{
    TreeLinks<GameNode>::unlinkFromParent(this);
}

void GameNode::unlinkFromTree()
{
    unlinkFromParent();
    TreeLinks<GameNode>::releaseChildren(this);
}

bool GameNode::canLinkUnder(const GameNode* node, const GameNode* newParent)
{
    return node && newParent && !node->isInSubtree(newParent);
}

void GameNode::removeFromParent(GameNode* node)
{
    if (!node)
        return;
    node->setObsolete(false);
    // A parentless node has no tree reference yet, so it gains one here. A linked node keeps the
    // reference its old parent's link held, so moving a node never changes its count.
    if (!node->m_parent) {
        node->addRef();
        return;
    }
    node->unlinkFromParent();
}

void GameNode::addChild(GameNode* node, GameNode* parent)
{
    if (!canLinkUnder(node, parent))
        return;
    removeFromParent(node);
    node->m_parent = parent;
    // Follows the link pointers to the chain's null end, so in an empty child list the node
    // becomes the first child.
    GameNode** link = &parent->m_firstChild;
    while (*link)
        link = &(*link)->m_next;
    *link = node;
    node->setObsolete(false);
}

void GameNode::addChildFirst(GameNode* node, GameNode* parent)
{
    if (!canLinkUnder(node, parent))
        return;
    removeFromParent(node);
    node->m_parent = parent;
    node->m_next = parent->m_firstChild;
    parent->m_firstChild = node;
    node->setObsolete(false);
}

void GameNode::moveInFrontOf(GameNode* node, GameNode* other)
{
    if (!node || !other || other->m_next == node)
        return;
    // A null other->m_parent fails canLinkUnder, so nothing is ever linked beside a parentless
    // node.
    if (node == other || !canLinkUnder(node, other->m_parent))
        return;
    removeFromParent(node);
    node->m_parent = other->m_parent;
    node->m_next = other->m_next;
    other->m_next = node;
    node->setObsolete(false);
}

void GameNode::moveBehind(GameNode* node, GameNode* other)
{
    if (!node || !other || node->m_next == other)
        return;
    if (node == other || !canLinkUnder(node, other->m_parent))
        return;
    removeFromParent(node);
    GameNode* parent = other->m_parent;
    node->m_parent = parent;
    node->setObsolete(false);
    node->m_next = other;
    // The node has already been unlinked, so this walk stops at other itself. When other is the
    // first child, the node becomes the new first child.
    GameNode** link = &parent->m_firstChild;
    while (*link && *link != other)
        link = &(*link)->m_next;
    *link = node;
}

// The game tree.

GameTree::GameTree() : GameNode(std::string()) {}

GameTree* GameTree::createInstance()
{
    GameTree* tree = setInstance(new GameTree());
    if (iSceneScriptHost* host = iSceneScriptHost::installed())
        host->setGlobalNode("gameTree", tree);
    return tree;
}

void GameTree::updateNodes(GameNode* root, int32_t time)
{
    if (!root)
        return;
    root->updateTree(time);
    NodeList children;
    collectChildren(root, children);
    for (int32_t i = 0; i < children.size(); ++i) {
        GameNode* child = children[i].get();
        // A child that an earlier update moved away or made obsolete is
        // left for its new place or for the purge.
        if (child->parent() != root || child->isObsolete() || child->isSuspended())
            continue;
        updateNodes(child, time);
    }
}

void GameTree::purgeNodes(GameNode* root)
{
    if (!root)
        return;
    NodeList children;
    collectChildren(root, children);
    for (int32_t i = 0; i < children.size(); ++i) {
        // A child that no longer has this parent is skipped.
        if (children[i]->parent() == root)
            purgeNodes(children[i].get());
    }
    // A parentless root is never released here, so the top of a walk survives even when it is
    // obsolete. Its children have already been purged by this point.
    if (root->isObsolete() && root->parent()) {
        root->unlinkFromParent();
        root->setObsolete(false);
        root->release();
    }
}

} // namespace Kb2
