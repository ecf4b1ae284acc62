// The animation tree: one tree of modifiers for the whole program, ticked
// once per frame and purged after the tick. Siblings run side by side; the
// children of a modifier run once it has finished, and when a finished
// modifier is removed its children take its place. The tree holds one
// reference to each modifier linked in it.
//
// The walks keep the modifiers they visit alive, so a start, update or
// finish may add, remove or release modifiers, or destroy their client,
// without pulling the tree out from under the walk.
#pragma once

#include <cstdint>

#include "engine/core/iInstance.h"
#include "engine/scene/ModifierContainer.h"

namespace Kb2 {

class GameNode;

class AnimTree : public ModifierContainer, public iInstance<AnimTree> {
    KB2_CLASS_RECORD(AnimTree)

public:
    AnimTree();

    // Run by the "animtree" command: makes the tree and keeps it as the
    // instance.
    static AnimTree* createInstance();

    // The root is never removed.
    bool isFinished() const override;

    // Stamps m with the frame number, takes it out of its old place (a
    // modifier without a parent gives the tree its reference; one that is
    // moved leaves its client's animation list and loses its client),
    // appends it to the parent's children and registers it with its client.
    // Returns m, or null (taking nothing) when m or the parent is missing or
    // the parent lies in m's own subtree.
    static Modifier* addModifier(Modifier* m, Modifier* parent);
    // Sets m's client and links m directly after the anchor modifier, so
    // that it runs beside it. Returns m, or null (taking nothing) when there
    // is no anchor, the anchor has no parent, or the anchor lies in m's
    // subtree.
    static Modifier* addModifierAfter(Modifier* m, GameNode* client);
    // Takes m out of the tree, its children taking its place, and releases
    // the tree's reference. With dropFromClient, m also leaves its client's
    // animation list and loses its client. Returns what now stands in m's
    // place (its first child, else its next sibling, else null). Nothing
    // happens to a modifier that is not linked under a parent.
    static Modifier* remove(Modifier* m, bool dropFromClient);
    // Advances the frame number and runs the tree below the root.
    static void tick(Modifier* root, int32_t elapsedMs);
    // Removes finished and disabled modifiers, children before parents.
    static void purge(Modifier* root);
    // The nearest ancestor of m that is a container, or null.
    static Modifier* findEnclosingContainer(Modifier* m);

    static uint32_t frameNumber() { return s_frameNumber; }
    static Modifier* lastAdded() { return s_lastAdded; }
    // The anchor of simultaneous animations (set and cleared by the script
    // bindings).
    static Modifier* anchor() { return s_anchor; }
    static void setAnchor(Modifier* anchor) { s_anchor = anchor; }
    // Clears the globals that point at a modifier being destroyed.
    static void forget(Modifier* m);

private:
    // Takes m out of its old place before it is linked again.
    static void detach(Modifier* m);
    static void registerWithClient(Modifier* m);
    static void tickModifier(Modifier* m, int32_t elapsedMs);
    static void purgeModifier(Modifier* m);

    static inline uint32_t s_frameNumber = 0;
    static inline Modifier* s_lastAdded = nullptr;
    static inline Modifier* s_anchor = nullptr;
};

} // namespace Kb2
