/*
 * Reparents or reorders the client once, on its first update or an earlier finish. Mode, reference
 * and target parent are all checked before any position change, so a refused move leaves the
 * client as it was.
 */
#include "engine/scene/ModifierRelinkNode.h"

#include "engine/scene/GameNode.h"

namespace Kb2 {

ModifierRelinkNode::ModifierRelinkNode(GameNode* reference, int32_t mode)
    : m_mode(mode), m_reference(reference), m_maintainPosition(true)
{
}

std::string ModifierRelinkNode::describe() const
{
    std::string text = Modifier::describe();
    if (m_maintainPosition)
        text += "Maintain position [Depricated]; ";
    return text;
}

void ModifierRelinkNode::update(int32_t)
{
    finish();
}

void ModifierRelinkNode::finish()
{
    Modifier::finish();
    GameNode* node = client();
    if (!node || !m_reference || m_mode < 0 || m_mode > 3)
        return;
    // Modes 0 and 1 put the client under the reference. Modes 2 and 3 put it beside the reference,
    // so the parent that has to accept it is the reference's parent.
    const GameNode* newParent = m_mode <= 1 ? m_reference : m_reference->parent();
    if (node == m_reference || !GameNode::canLinkUnder(node, newParent))
        return;
    if (m_maintainPosition) {
        // Example: client at world (150, 80), reference at world (100, 50): the client's position
        // becomes (50, 30). In every mode it is measured from the reference, not from the new
        // parent.
        const float x = node->worldX() - m_reference->worldX();
        const float y = node->worldY() - m_reference->worldY();
        node->setX(x);
        node->setY(y);
    }
    switch (m_mode) {
    case 0:
        GameNode::addChild(node, m_reference);
        break;
    case 1:
        GameNode::addChildFirst(node, m_reference);
        break;
    case 2:
        GameNode::moveInFrontOf(node, m_reference);
        break;
    default:
        GameNode::moveBehind(node, m_reference);
        break;
    }
}

} // namespace Kb2
