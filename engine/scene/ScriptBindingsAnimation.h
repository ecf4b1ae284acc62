// The script animation state behind "beginAnimation" and its companions:
// one for the whole program. A sequence starts with a container "Lua
// animations" (removed when empty) under the current scene's modifier root;
// each step is added under the step before it, so it runs once that one has
// finished. Between "beginSimultaneousAnimation" and
// "endSimultaneousAnimation" the steps stand side by side, and the end adds a
// delay as long as the longest of them, under which the sequence goes on.
//
// The steps of a group are linked beside the animation tree's anchor, which
// is the group's latest member here.
#pragma once

#include <cstdint>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class GameNode;

class ScriptBindingsAnimation {
public:
    // The modifier root of the current scene (the incoming scene's while a
    // transition runs), or null when there is none.
    typedef Modifier* (*SceneRootProvider)();

    static const char* const CONTAINER_NAME;
    static const char* const END_DELAY_NAME;

    // Set by the scene manager. Without one, or while it answers null,
    // sequences start under the animation tree's root.
    static void setSceneRootProvider(SceneRootProvider provider);

    // Starts a new sequence; false (nothing changed) when there is neither a
    // scene root nor an animation tree.
    static bool beginSequence();
    // Opens a group: its members run side by side.
    static void beginSimultaneous();
    // Closes the group with a delay as long as its longest member (beside
    // the latest member, or as the next step when the group is empty) and
    // goes on under that delay. Null when there is nowhere to put it.
    static Modifier* endSimultaneous();

    // Adds a modifier made for the client as the sequence's next step, or
    // as the group's next member; its duration counts towards the group's
    // longest. A sequence whose last step is gone from the tree starts
    // afresh. Returns the modifier, or null when it could not be added (the
    // caller's reference then is the only one).
    static Modifier* attach(Modifier* modifier, GameNode* client, int32_t duration);
    // The step that the next one is added under; null when none is linked.
    static Modifier* currentParent();
    static void setCurrentParent(Modifier* modifier);

    static bool isSimultaneous() { return s_simultaneous; }
    static int32_t longestDuration() { return s_longest; }

    // Forgets the sequence (tear-down and tests).
    static void reset();

private:
    static Modifier* sceneRoot();

    static inline SceneRootProvider s_provider = nullptr;
    static inline SmartPtr<Modifier> s_parent;
    static inline bool s_simultaneous = false;
    static inline int32_t s_longest = 0;
};

} // namespace Kb2
