// What the per-frame tasks and the input handler need of the scene graph and
// the renderer: the game tree's links and flags, a node's own update, its
// input listener, the animation tree's tick and purge, and drawing one
// frame of the game tree. The component that provides the game tree
// installs an implementation (the "gametree" command); while none is
// installed the tasks skip that work and the input handler gathers no node
// listeners.
//
// Nodes are passed as the objects the game tree is made of.
#pragma once

namespace Kb2 {

class BaseObject;
class iInputListener;

class SceneGraphHooks {
public:
    virtual ~SceneGraphHooks();

    // Links and flags of a node.
    virtual BaseObject* firstChild(BaseObject* node) = 0;
    virtual BaseObject* nextSibling(BaseObject* node) = 0;
    virtual BaseObject* parent(BaseObject* node) = 0;
    virtual bool isObsolete(BaseObject* node) = 0;
    virtual bool isVisible(BaseObject* node) = 0;
    virtual bool isSuspended(BaseObject* node) = 0;

    // The tick-update task's walk: the node's own update, then each child
    // that is neither obsolete nor suspended the same way, depth first.
    virtual void updateTree(BaseObject* node, int ms);
    // The purge task's walk: the children first (each next sibling read
    // before its node is visited, as the node may leave the chain); then an
    // obsolete node is unlinked from its parent, its links and its mark are
    // cleared and the tree's reference to it is released.
    virtual void purgeTree(BaseObject* node);

    // The node's own per-frame update (not its children's).
    virtual void updateNode(BaseObject* node, int ms) = 0;

    // Link changes of the purge walk above: a node's first child, next
    // sibling and parent links, and clearing its obsolete mark. Nothing
    // here; an implementation that keeps the walk above provides them.
    virtual void setFirstChild(BaseObject* node, BaseObject* child);
    virtual void setNextSibling(BaseObject* node, BaseObject* next);
    virtual void setParent(BaseObject* node, BaseObject* parent);
    virtual void clearObsolete(BaseObject* node);

    // The node's input listener, or null. By default the node's
    // iInputListener interface.
    virtual iInputListener* inputListener(BaseObject* node);

    // The animation tree: advance it, and remove its finished modifiers.
    virtual void tickAnimations(BaseObject* animationTree, int ms) = 0;
    virtual void purgeAnimations(BaseObject* animationTree) = 0;

    // Draws one frame of the game tree into the renderer and presents it
    // (resetting a lost device first); nothing while there is no renderer.
    virtual void renderFrame(BaseObject* gameTree) = 0;

    static SceneGraphHooks* installed() { return s_installed; }
    // The caller keeps ownership; null uninstalls.
    static void install(SceneGraphHooks* hooks) { s_installed = hooks; }

private:
    static inline SceneGraphHooks* s_installed = nullptr;
};

} // namespace Kb2
