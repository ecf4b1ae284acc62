// Two values eased from a start pair to a target pair, as the modifiers that
// move, scale or skew their client run them: a relative target is added to
// the start.
#pragma once

namespace Kb2 {

class EasedPair {
public:
    EasedPair(float startX, float startY, float targetX, float targetY, bool relative)
        : m_startX(startX),
          m_startY(startY),
          m_endX(relative ? targetX + startX : targetX),
          m_endY(relative ? targetY + startY : targetY)
    {
    }

    // The pair once the modifier has finished.
    float endX() const { return m_endX; }
    float endY() const { return m_endY; }
    // The pair at an eased fraction of the way (0 the start, 1 the end).
    float x(float fraction) const { return (m_endX - m_startX) * fraction + m_startX; }
    float y(float fraction) const { return (m_endY - m_startY) * fraction + m_startY; }

private:
    float m_startX;
    float m_startY;
    float m_endX;
    float m_endY;
};

} // namespace Kb2
