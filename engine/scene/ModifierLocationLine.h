// Moves the client along a straight line from its position at start to a
// target point (relative: the target is added to the start).
#pragma once

#include <cstdint>

#include "engine/scene/EasedPair.h"
#include "engine/scene/ModifierLocation.h"

namespace Kb2 {

class ModifierLocationLine : public ModifierLocation {
    KB2_CLASS_RECORD(ModifierLocationLine)

public:
    ModifierLocationLine(int32_t duration, float targetX, float targetY, bool relative, bool easeInOut);

    // Takes the start point from the client.
    void start() override;
    // Finishes and puts the client on the target.
    void finish() override;
    void update(int32_t elapsedMs) override;

    float targetX() const { return m_targetX; }
    float targetY() const { return m_targetY; }

private:
    EasedPair eased() const;
    void apply(float x, float y);

    float m_targetX;
    float m_targetY;
};

} // namespace Kb2
