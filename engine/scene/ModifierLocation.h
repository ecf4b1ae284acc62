// The base of the movers: a start and a current point, which axes to apply,
// and the function that sets a node's position.
#pragma once

#include <cstdint>

#include "engine/scene/ModifierFraction.h"

namespace Kb2 {

class GameNode;

class ModifierLocation : public ModifierFraction {
    KB2_CLASS_RECORD(ModifierLocation)

public:
    typedef void (*PositionSetter)(GameNode* node, float x, float y, bool applyX, bool applyY);

    // Start and current are (x, y); linear easing.
    ModifierLocation(int32_t duration, float x, float y);

    // The default setter: the node's setX (x) when applyX, its setY (y) when
    // applyY.
    static void setNodePosition(GameNode* node, float x, float y, bool applyX, bool applyY);

    float startX() const { return m_startX; }
    float startY() const { return m_startY; }
    float currentX() const { return m_currentX; }
    float currentY() const { return m_currentY; }
    bool applyX() const { return m_applyX; }
    bool applyY() const { return m_applyY; }
    void setApply(bool applyX, bool applyY)
    {
        m_applyX = applyX;
        m_applyY = applyY;
    }
    void setPositionSetter(PositionSetter setter) { m_setter = setter ? setter : &setNodePosition; }

protected:
    float m_startX;
    float m_startY;
    float m_currentX;
    float m_currentY;
    bool m_applyX;
    bool m_applyY;
    PositionSetter m_setter;
};

} // namespace Kb2
