#include "engine/scene/ModifierScale.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/GraphicsSettings.h"

namespace Kb2 {

ModifierScale::ModifierScale(float startX, float startY, float targetX, float targetY)
    : ModifierFraction(300, &easeInOut),
      m_startX(startX),
      m_startY(startY),
      m_targetX(targetX),
      m_targetY(targetY),
      m_applyX(true),
      m_applyY(true)
{
}

ModifierScale::ModifierScale(int32_t duration, bool easeInOutCurve, float targetX, float targetY)
    : ModifierFraction(duration, easeInOutCurve ? &easeInOut : &easeLinear),
      m_startX(1.0f),
      m_startY(1.0f),
      m_targetX(targetX),
      m_targetY(targetY),
      m_applyX(true),
      m_applyY(true)
{
    addOptions(OPTION_START_FROM_CLIENT);
}

void ModifierScale::start()
{
    if (!hasOption(OPTION_START_FROM_CLIENT))
        return;
    if (GraphicsSettings* settings = GraphicsSettings::of(client())) {
        m_startX = settings->scaleX();
        m_startY = settings->scaleY();
    }
}

void ModifierScale::apply(float x, float y)
{
    GraphicsSettings* settings = GraphicsSettings::of(client());
    if (!settings)
        return;
    if (m_applyX)
        settings->setScaleX(x);
    if (m_applyY)
        settings->setScaleY(y);
}

void ModifierScale::finish()
{
    ModifierFraction::finish();
    const bool relative = hasOption(OPTION_RELATIVE);
    apply(relative ? m_targetX + m_startX : m_targetX, relative ? m_targetY + m_startY : m_targetY);
}

void ModifierScale::update(int32_t elapsedMs)
{
    ModifierFraction::update(elapsedMs);
    if (hasRunOut())
        return;
    const bool relative = hasOption(OPTION_RELATIVE);
    const float tx = relative ? m_targetX + m_startX : m_targetX;
    const float ty = relative ? m_targetY + m_startY : m_targetY;
    apply((tx - m_startX) * value() + m_startX, (ty - m_startY) * value() + m_startY);
}

} // namespace Kb2
