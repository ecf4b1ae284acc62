// Turns the client's graphics settings: continuously (one turn per
// duration, clockwise or not; never finishes by itself) or to an angle over a
// duration (relative: the target is added to the start angle).
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierRotation : public Modifier {
    KB2_CLASS_RECORD(ModifierRotation)

public:
    // Continuous, from the start angle (radians).
    ModifierRotation(int32_t turnTime, bool clockwise, float startAngle);
    // To an angle, starting from the client's rotation; smooth eases the
    // fraction in and out.
    ModifierRotation(int32_t duration, float targetAngle, bool relative, bool smooth = false);

    std::string describe() const override;
    // Takes the start angle from the client.
    void start() override;
    // Continuous: back to the start angle; else the target angle.
    void finish() override;
    // The angle is applied before the time is added, so the first update
    // shows the start angle.
    void update(int32_t elapsedMs) override;

    float startAngle() const { return m_startAngle; }
    float target() const { return m_target; }
    bool isContinuous() const { return m_continuous; }
    bool isSmooth() const { return m_smooth; }
    void setSmooth(bool smooth) { m_smooth = smooth; }

private:
    float effectiveTarget() const;
    void applyAngle(float angle);

    float m_startAngle;
    float m_target;
    int32_t m_elapsed;
    int32_t m_duration;
    bool m_smooth;
    bool m_continuous;
};

} // namespace Kb2
