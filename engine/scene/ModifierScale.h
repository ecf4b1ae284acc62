// Changes the scale of the client's graphics settings from a start to a
// target pair (relative: the target is added to the start).
#pragma once

#include <cstdint>

#include "engine/scene/ModifierFraction.h"

namespace Kb2 {

class ModifierScale : public ModifierFraction {
    KB2_CLASS_RECORD(ModifierScale)

public:
    // Over 300 ms, eased in and out.
    ModifierScale(float startX, float startY, float targetX, float targetY);
    // Over the duration, from the client's scale at start (1, 1 until then).
    ModifierScale(int32_t duration, bool easeInOut, float targetX, float targetY);

    // Takes the start pair from the client.
    void start() override;
    // Finishes and applies the target.
    void finish() override;
    void update(int32_t elapsedMs) override;

    float startX() const { return m_startX; }
    float startY() const { return m_startY; }
    float targetX() const { return m_targetX; }
    float targetY() const { return m_targetY; }
    void setApply(bool applyX, bool applyY)
    {
        m_applyX = applyX;
        m_applyY = applyY;
    }

private:
    void apply(float x, float y);

    float m_startX;
    float m_startY;
    float m_targetX;
    float m_targetY;
    bool m_applyX;
    bool m_applyY;
};

} // namespace Kb2
