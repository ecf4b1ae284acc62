/*
 * Binds the shared pair tween to the client's scale. The four accessors read and write scaleX and
 * scaleY, and both constructors pass their arguments through unchanged.
 */
#include "engine/scene/ModifierScale.h"

#include "engine/media/GraphicsSettings.h"

namespace Kb2 {

ModifierScale::ModifierScale(float startX, float startY, float targetX, float targetY)
    : ModifierSettingsPair(startX, startY, targetX, targetY)
{
}

ModifierScale::ModifierScale(int32_t duration, bool easeInOutCurve, float targetX, float targetY)
    : ModifierSettingsPair(duration, easeInOutCurve, targetX, targetY)
{
}

// Read only by the pair's start, when the start pair is taken from the client.
float ModifierScale::settingX(const GraphicsSettings& settings) const
{
    return settings.scaleX();
}

float ModifierScale::settingY(const GraphicsSettings& settings) const
{
    return settings.scaleY();
}

void ModifierScale::setSettingX(GraphicsSettings& settings, float x) const
{
    settings.setScaleX(x);
}

void ModifierScale::setSettingY(GraphicsSettings& settings, float y) const
{
    settings.setScaleY(y);
}

} // namespace Kb2
