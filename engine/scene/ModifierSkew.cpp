#include "engine/scene/ModifierSkew.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/GraphicsSettings.h"

namespace Kb2 {

ModifierSkew::ModifierSkew(float startX, float startY, float targetX, float targetY)
    : ModifierFraction(300, &easeInOut),
      m_startX(startX),
      m_startY(startY),
      m_targetX(targetX),
      m_targetY(targetY),
      m_applyX(true),
      m_applyY(true)
{
}

ModifierSkew::ModifierSkew(int32_t duration, bool easeInOutCurve, float targetX, float targetY)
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

void ModifierSkew::start()
{
    if (!hasOption(OPTION_START_FROM_CLIENT))
        return;
    if (GraphicsSettings* settings = GraphicsSettings::of(client())) {
        m_startX = settings->skewX();
        m_startY = settings->skewY();
    }
}

void ModifierSkew::apply(float x, float y)
{
    GraphicsSettings* settings = GraphicsSettings::of(client());
    if (!settings)
        return;
    if (m_applyX)
        settings->setSkewX(x);
    if (m_applyY)
        settings->setSkewY(y);
}

void ModifierSkew::finish()
{
    ModifierFraction::finish();
    const bool relative = hasOption(OPTION_RELATIVE);
    apply(relative ? m_targetX + m_startX : m_targetX, relative ? m_targetY + m_startY : m_targetY);
}

void ModifierSkew::update(int32_t elapsedMs)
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
