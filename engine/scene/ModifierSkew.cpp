/*
 * Binds the shared pair tween to the client's skew. The four accessors read and write skewX and
 * skewY, and both constructors pass their arguments through unchanged.
 */
#include "engine/scene/ModifierSkew.h"

#include "engine/media/GraphicsSettings.h"

namespace Kb2 {

ModifierSkew::ModifierSkew(float startX, float startY, float targetX, float targetY)
    : ModifierSettingsPair(startX, startY, targetX, targetY)
{
}

ModifierSkew::ModifierSkew(int32_t duration, bool easeInOutCurve, float targetX, float targetY)
    : ModifierSettingsPair(duration, easeInOutCurve, targetX, targetY)
{
}

// Read only by the pair's start, when the start pair is taken from the client.
float ModifierSkew::settingX(const GraphicsSettings& settings) const
{
    return settings.skewX();
}

float ModifierSkew::settingY(const GraphicsSettings& settings) const
{
    return settings.skewY();
}

void ModifierSkew::setSettingX(GraphicsSettings& settings, float x) const
{
    settings.setSkewX(x);
}

void ModifierSkew::setSettingY(GraphicsSettings& settings, float y) const
{
    settings.setSkewY(y);
}

} // namespace Kb2
