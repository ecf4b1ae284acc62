// The base of the modifiers that run over a duration: turns the elapsed time
// into an eased fraction between 0 and 1 of the current period, and repeats
// periods (loops 1 = once, n = n periods, 0 or less = for ever).
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Easing.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierFraction : public Modifier {
    KB2_CLASS_RECORD(ModifierFraction)

public:
    // Linear easing when none is given.
    explicit ModifierFraction(int32_t duration, EasingFunction easing = nullptr);

    // The base text and "<duration>ms; ".
    std::string describe() const override;
    // Finished, value 1.0, elapsed = duration.
    void finish() override;
    // A duration below 1 finishes at once. Otherwise the time is added and
    // whole periods are consumed; the last one finishes the modifier.
    void update(int32_t elapsedMs) override;
    // Called at the end of every period; last is true for the final one.
    virtual void onPeriodEnd(bool last);

    int32_t duration() const { return m_duration; }
    int32_t elapsed() const { return m_elapsed; }
    int32_t loops() const { return m_loops; }
    void setLoops(int32_t loops) { m_loops = loops; }
    float value() const { return m_value; }
    EasingFunction easing() const { return m_easing; }

protected:
    void setEasing(EasingFunction easing) { m_easing = easing ? easing : &easeLinear; }
    // True right after an update whose final period has run out (the
    // finish has then already applied the end values).
    bool hasRunOut() const { return m_loops >= 0 && m_elapsed >= m_duration; }

private:
    int32_t m_duration;
    int32_t m_elapsed;
    int32_t m_loops;
    float m_value;
    EasingFunction m_easing;
};

} // namespace Kb2
