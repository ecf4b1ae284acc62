// The scene graph's side of the frame tasks and the input handler: the game
// tree's links and flags, its update and purge walks (which hold the nodes
// they visit), a node's own update and the animation tree's tick and purge.
// Installed by the "gametree" command.
#pragma once

#include "engine/scene/SceneGraphHooks.h"

namespace Kb2 {

class Graphics;

class GameTreeHooks : public SceneGraphHooks {
public:
    // The one set of hooks the application installs.
    static GameTreeHooks& instance();

    BaseObject* firstChild(BaseObject* node) override;
    BaseObject* nextSibling(BaseObject* node) override;
    BaseObject* parent(BaseObject* node) override;
    bool isObsolete(BaseObject* node) override;
    bool isVisible(BaseObject* node) override;
    bool isSuspended(BaseObject* node) override;

    // GameTree::updateNodes and GameTree::purgeNodes.
    void updateTree(BaseObject* node, int ms) override;
    void purgeTree(BaseObject* node) override;
    // GameNode::updateTree: the node's update and its own modifier list.
    void updateNode(BaseObject* node, int ms) override;

    void tickAnimations(BaseObject* animationTree, int ms) override;
    void purgeAnimations(BaseObject* animationTree) override;

    // Draws the game tree through the renderer's drawing context
    // (renderNode) and presents the frame. A lost device is reset first.
    // Nothing without a renderer.
    void renderFrame(BaseObject* gameTree) override;

    // Draws a game node and its subtree into the context, skipping hidden
    // and obsolete nodes with their subtrees: the node's subtree clip is
    // pushed, the node draws itself (when it is renderable), then its
    // transform (or its position) and its colour, as its colour-use flags
    // say, are pushed for its children; all is popped afterwards.
    static void renderNode(Graphics& graphics, BaseObject* node);
};

} // namespace Kb2
