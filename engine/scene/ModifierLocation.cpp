/*
 * Holds the state shared by position modifiers: the start and current point, the axis flags, and
 * the setter that writes a position, which is setNodePosition unless replaced.
 */
#include "engine/scene/ModifierLocation.h"

#include "engine/scene/GameNode.h"

namespace Kb2 {

ModifierLocation::ModifierLocation(int32_t duration, float x, float y)
    : ModifierFraction(duration, &easeLinear),
      m_startX(x),
      m_startY(y),
      m_currentX(x),
      m_currentY(y),
      m_applyX(true),
      m_applyY(true),
      m_setter(&setNodePosition)
{
}

void ModifierLocation::setNodePosition(GameNode* node, float x, float y, bool applyX, bool applyY)
{
    // With no node nothing is set, while a caller may still have updated its current point.
    if (!node)
        return;
    if (applyX)
        node->setX(x);
    if (applyY)
        node->setY(y);
}

} // namespace Kb2
