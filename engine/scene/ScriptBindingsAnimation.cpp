/*
 * Holds one program-wide animation state in static members: the step that the next one is added
 * under (s_parent), whether a simultaneous group is open, and that group's longest duration.
 * beginSequence puts a fresh container under the scene root and makes it the parent. attach and
 * endSimultaneous both choose between two places for a modifier: beside the animation tree's
 * anchor, while an open group has a member still in the tree, or under the current parent. In the
 * second case they start a new sequence when that parent is gone. endSimultaneous and reset clear
 * the group state and the anchor.
 */
#include "engine/scene/ScriptBindingsAnimation.h"

#include <algorithm>

#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierDelay.h"

namespace Kb2 {

const char* const ScriptBindingsAnimation::CONTAINER_NAME = "Lua animations";
const char* const ScriptBindingsAnimation::END_DELAY_NAME = "endSimultaneousAnimation";

void ScriptBindingsAnimation::setSceneRootProvider(SceneRootProvider provider)
{
    s_provider = provider;
}

Modifier* ScriptBindingsAnimation::sceneRoot()
{
    // The provider's answer wins. The animation tree's own instance is used both when no provider
    // is set and when the provider answers null.
    Modifier* root = s_provider ? s_provider() : nullptr;
    if (!root)
        root = AnimTree::getInstance();
    return root;
}

bool ScriptBindingsAnimation::beginSequence()
{
    Modifier* root = sceneRoot();
    if (!root)
        return false;
    // The container is held by the smart pointer from the start, so a failed addModifier returns
    // false with s_parent left as it was.
    SmartPtr<Modifier> container(new ModifierContainer(true, CONTAINER_NAME));
    if (!AnimTree::addModifier(container.get(), root))
        return false;
    s_parent = container;
    // Clearing the anchor keeps the new sequence from linking its first step beside a member of an
    // earlier group.
    AnimTree::setAnchor(nullptr);
    return true;
}

void ScriptBindingsAnimation::beginSimultaneous()
{
    s_simultaneous = true;
    s_longest = 0;
    AnimTree::setAnchor(nullptr);
}

Modifier* ScriptBindingsAnimation::endSimultaneous()
{
    // The delay lasts as long as the longest member seen since beginSimultaneous. For example,
    // members of 500 and 800 ms give an 800 ms delay.
    SmartPtr<Modifier> delay(new ModifierDelay(s_longest));
    delay->setName(END_DELAY_NAME);
    Modifier* member = AnimTree::anchor();
    Modifier* added = nullptr;
    // This is the same test as in attach. Only a group whose latest member is still linked into
    // the tree puts the delay beside it.
    if (s_simultaneous && member && member->parent()) {
        added = AnimTree::addModifierAfter(delay.get(), nullptr);
    } else {
        // An empty group: the delay is the sequence's next step.
        Modifier* parent = currentParent();
        if (!parent && beginSequence())
            parent = s_parent.get();
        if (parent)
            added = AnimTree::addModifier(delay.get(), parent);
    }
    s_simultaneous = false;
    s_longest = 0;
    AnimTree::setAnchor(nullptr);
    // The delay becomes the parent only when it was added, so the steps after the group wait for
    // it to end.
    if (added)
        s_parent = delay;
    return added;
}

Modifier* ScriptBindingsAnimation::attach(Modifier* modifier, GameNode* client, int32_t duration)
{
    if (!modifier)
        return nullptr;
    Modifier* added = nullptr;
    Modifier* member = AnimTree::anchor();
    if (s_simultaneous && member && member->parent()) {
        added = AnimTree::addModifierAfter(modifier, client);
    } else {
        Modifier* parent = currentParent();
        if (!parent && beginSequence())
            parent = s_parent.get();
        if (parent) {
            // Only this branch sets the client here; addModifierAfter is handed the client itself.
            modifier->setClient(client);
            added = AnimTree::addModifier(modifier, parent);
        }
    }
    if (!added)
        return nullptr;
    // Only group members become the anchor. attach never moves s_parent: callers advance the
    // sequence through setCurrentParent.
    if (s_simultaneous)
        AnimTree::setAnchor(modifier);
    // Durations also pile up outside a group, but beginSimultaneous zeroes s_longest before a
    // group starts.
    s_longest = std::max(s_longest, duration);
    return modifier;
}

Modifier* ScriptBindingsAnimation::currentParent()
{
    // A step that the purge took out of the tree ends the sequence.
    Modifier* parent = s_parent.get();
    // A parent that no longer has a parent of its own counts as detached, so attach starts a fresh
    // sequence.
    return parent && parent->parent() ? parent : nullptr;
}

void ScriptBindingsAnimation::setCurrentParent(Modifier* modifier)
{
    s_parent = modifier;
}

void ScriptBindingsAnimation::reset()
{
    s_parent = nullptr;
    s_simultaneous = false;
    s_longest = 0;
    AnimTree::setAnchor(nullptr);
}

} // namespace Kb2
