/*
 * Turns elapsed time into an eased fraction of a period. Update consumes whole periods and reports
 * each one to onPeriodEnd, and subclasses read value() after calling this base update.
 */
#include "engine/scene/ModifierFraction.h"

#include "engine/core/StringConversion.h"

namespace Kb2 {

ModifierFraction::ModifierFraction(int32_t duration, EasingFunction easing)
    : m_duration(duration), m_elapsed(0), m_loops(1), m_value(0.0f), m_easing(easing ? easing : &easeLinear)
{
}

std::string ModifierFraction::describe() const
{
    return Modifier::describe() + intToString(m_duration) + "ms; ";
}

void ModifierFraction::finish()
{
    Modifier::finish();
    m_value = 1.0f;
    m_elapsed = m_duration;
}

void ModifierFraction::update(int32_t elapsedMs)
{
    if (m_duration < 1) {
        onPeriodEnd(true);
        finish();
        return;
    }
    m_elapsed += elapsedMs;
    // Example: duration 100, loops 3, elapsed 250 → loops 2 and elapsed 150 → loops 1 and elapsed
    // 50, giving value easing(0.5). Loops of 0 or less are never decremented and never finish
    // here.
    while (m_elapsed >= m_duration) {
        if (m_loops == 1) {
            onPeriodEnd(true);
            finish();
            break;
        }
        m_elapsed -= m_duration;
        if (m_loops > 0)
            --m_loops;
        onPeriodEnd(false);
    }
    // Once finished, value keeps the 1.0 that finish set.
    if (hasFinishedBit())
        return;
    m_value = m_easing(static_cast<float>(m_elapsed) / static_cast<float>(m_duration));
}

void ModifierFraction::onPeriodEnd(bool) {}

} // namespace Kb2
