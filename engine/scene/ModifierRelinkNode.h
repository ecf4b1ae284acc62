// Moves its client to another place in the game tree, at once: mode 0 the
// reference node's last child, 1 its first child, 2 the sibling directly
// after it, 3 the sibling directly before it. While maintain position is
// set, the client's position is first set to its world position minus the
// reference node's.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierRelinkNode : public Modifier {
    KB2_CLASS_RECORD(ModifierRelinkNode)

public:
    // The reference node is not counted: it must outlive the modifier.
    ModifierRelinkNode(GameNode* reference, int32_t mode);

    std::string describe() const override;
    void update(int32_t elapsedMs) override;
    // Nothing moves when the move would put the client into its own subtree
    // or beside a node without a parent.
    void finish() override;

    GameNode* reference() const { return m_reference; }
    int32_t mode() const { return m_mode; }
    bool maintainsPosition() const { return m_maintainPosition; }
    void setMaintainPosition(bool maintain) { m_maintainPosition = maintain; }

private:
    int32_t m_mode;
    GameNode* m_reference;
    bool m_maintainPosition;
};

} // namespace Kb2
