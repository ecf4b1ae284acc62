/*
 * Turns the client's rotation through its graphics settings in one of two ways chosen by the
 * constructor. One is continuous spinning from a fixed start angle; the other is a tween from the
 * client's angle at start to an absolute or relative target. Each update writes an angle, and
 * finish writes the end angle and hands over to the base.
 */
#include "engine/scene/ModifierRotation.h"

#include "engine/core/StringConversion.h"
#include "engine/media/GraphicsSettings.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

namespace {

const float TWO_PI = 6.2831854820251465f;

} // namespace

ModifierRotation::ModifierRotation(int32_t turnTime, bool clockwise, float startAngle)
    : m_startAngle(startAngle),
      m_target(clockwise ? 1.0f : -1.0f),
      m_elapsed(0),
      m_duration(turnTime),
      m_smooth(false),
      m_continuous(true)
{
}

ModifierRotation::ModifierRotation(int32_t duration, float targetAngle, bool relative, bool smooth)
    : m_startAngle(0.0f),
      m_target(targetAngle),
      m_elapsed(0),
      m_duration(duration),
      m_smooth(smooth),
      m_continuous(false)
{
    // The start angle is only read from the client in start, so until then the tween's start is 0.
    // Relative makes the target an offset from that start.
    addOptions(OPTION_START_FROM_CLIENT | (relative ? OPTION_RELATIVE : 0u));
}

std::string ModifierRotation::describe() const
{
    std::string text = Modifier::describe();
    if (m_continuous)
        text += "Continuously rotating";
    else
        text += "[" + floatToString(m_startAngle) + " -> " + floatToString(m_target) + "]";
    return text + " in " + intToString(m_duration) + "ms; ";
}

void ModifierRotation::start()
{
    if (!hasOption(OPTION_START_FROM_CLIENT))
        return;
    if (GraphicsSettings* settings = GraphicsSettings::of(client()))
        m_startAngle = settings->rotation();
}

float ModifierRotation::effectiveTarget() const
{
    return hasOption(OPTION_RELATIVE) ? m_target + m_startAngle : m_target;
}

void ModifierRotation::applyAngle(float angle)
{
    if (GraphicsSettings* settings = GraphicsSettings::of(client()))
        settings->setRotation(angle);
}

void ModifierRotation::finish()
{
    m_elapsed = m_duration;
    // Whatever time has passed, continuous spinning ends back at its start angle and a tween ends
    // at its target.
    applyAngle(m_continuous ? m_startAngle : effectiveTarget());
    Modifier::finish();
}

void ModifierRotation::update(int32_t elapsedMs)
{
    if (m_continuous) {
        // A turn time below 1 ms would divide by zero: the angle then stays.
        float angle = m_startAngle;
        if (m_duration >= 1)
            angle = static_cast<float>(m_elapsed) * TWO_PI * m_target / static_cast<float>(m_duration) + m_startAngle;
        applyAngle(angle);
        m_elapsed += elapsedMs;
        return;
    }
    // The finish comes on the first update whose elapsed time has reached the duration, so the end
    // angle is written by finish rather than by the tween formula.
    if (m_elapsed >= m_duration) {
        finish();
        return;
    }
    float f = static_cast<float>(m_elapsed) / static_cast<float>(m_duration);
    // Smoothstep easing: f 0.25 becomes 0.0625 × 2.5 = 0.15625, while 0.5 stays 0.5 and 1 stays 1.
    if (m_smooth)
        f = f * f * (3.0f - 2.0f * f);
    const float target = effectiveTarget();
    applyAngle((target - m_startAngle) * f + m_startAngle);
    m_elapsed += elapsedMs;
}

} // namespace Kb2
