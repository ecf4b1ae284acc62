/*
 * Drives a pair of graphics settings through the fraction base. Each update first lets the base
 * advance, then maps the base's value through an EasedPair built from start, target and the
 * relative option. The result is written through the subclass's accessors.
 */
#include "engine/scene/ModifierSettingsPair.h"

#include "engine/media/GraphicsSettings.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

// The start pair is given here and start leaves it as it is, because this constructor does not set
// the client option.
ModifierSettingsPair::ModifierSettingsPair(float startX, float startY, float targetX, float targetY)
    : ModifierFraction(300, &easeInOut),
      m_startX(startX),
      m_startY(startY),
      m_targetX(targetX),
      m_targetY(targetY),
      m_applyX(true),
      m_applyY(true)
{
}

ModifierSettingsPair::ModifierSettingsPair(int32_t duration, bool easeInOutCurve, float targetX, float targetY)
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

// Only the duration constructor sets this option. If the client has no graphics settings, the (1,
// 1) default start stays.
void ModifierSettingsPair::start()
{
    if (!hasOption(OPTION_START_FROM_CLIENT))
        return;
    if (GraphicsSettings* settings = GraphicsSettings::of(client())) {
        m_startX = settingX(*settings);
        m_startY = settingY(*settings);
    }
}

EasedPair ModifierSettingsPair::eased() const
{
    return EasedPair(m_startX, m_startY, m_targetX, m_targetY, hasOption(OPTION_RELATIVE));
}

void ModifierSettingsPair::apply(float x, float y)
{
    GraphicsSettings* settings = GraphicsSettings::of(client());
    if (!settings)
        return;
    // A cleared flag leaves that setting as the client already has it.
    if (m_applyX)
        setSettingX(*settings, x);
    if (m_applyY)
        setSettingY(*settings, y);
}

void ModifierSettingsPair::finish()
{
    ModifierFraction::finish();
    const EasedPair pair = eased();
    apply(pair.endX(), pair.endY());
}

void ModifierSettingsPair::update(int32_t elapsedMs)
{
    ModifierFraction::update(elapsedMs);
    // Once the base reports it has run out, nothing is applied here; finish writes the end pair.
    if (hasRunOut())
        return;
    const EasedPair pair = eased();
    apply(pair.x(value()), pair.y(value()));
}

} // namespace Kb2
