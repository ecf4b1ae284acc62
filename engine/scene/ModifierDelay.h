// Waits: for a number of milliseconds, for a watched modifier to finish, or
// for a watched node's own modifier list to run empty. Blocking, so in a
// node's own list it holds back what follows; in the animation tree its
// children run after it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierDelay : public Modifier {
    KB2_CLASS_RECORD(ModifierDelay)

public:
    explicit ModifierDelay(int32_t duration);

    std::string describe() const override;
    void update(int32_t elapsedMs) override;

    // Done when the modifier has finished (a counted reference is kept).
    void watchModifier(Modifier* modifier) { m_watchedModifier = modifier; }
    // Done when the node's own modifier list is empty (a counted reference
    // is kept).
    void watchNode(GameNode* node) { m_watchedNode = node; }
    int32_t remaining() const { return m_remaining; }

private:
    int32_t m_remaining;
    SmartPtr<Modifier> m_watchedModifier;
    SmartPtr<GameNode> m_watchedNode;
};

} // namespace Kb2
