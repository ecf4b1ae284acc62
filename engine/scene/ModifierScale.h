// Changes the scale of the client's graphics settings from a start to a
// target pair (relative: the target is added to the start).
#pragma once

#include <cstdint>

#include "engine/scene/ModifierSettingsPair.h"

namespace Kb2 {

class ModifierScale : public ModifierSettingsPair {
    KB2_CLASS_RECORD(ModifierScale)

public:
    // Over 300 ms, eased in and out.
    ModifierScale(float startX, float startY, float targetX, float targetY);
    // Over the duration, from the client's scale at start (1, 1 until then).
    ModifierScale(int32_t duration, bool easeInOut, float targetX, float targetY);

protected:
    float settingX(const GraphicsSettings& settings) const override;
    float settingY(const GraphicsSettings& settings) const override;
    void setSettingX(GraphicsSettings& settings, float x) const override;
    void setSettingY(GraphicsSettings& settings, float y) const override;
};

} // namespace Kb2
