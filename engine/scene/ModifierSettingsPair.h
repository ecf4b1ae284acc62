// The common part of the modifiers that change a pair of the client's
// graphics settings (scale, skew) from a start to a target pair over the
// duration (relative: the target is added to the start). Each kind says which
// pair it reads and writes; the kinds keep their own class records.
#pragma once

#include <cstdint>

#include "engine/scene/EasedPair.h"
#include "engine/scene/ModifierFraction.h"

namespace Kb2 {

class GraphicsSettings;

class ModifierSettingsPair : public ModifierFraction {
public:
    // Takes the start pair from the client.
    void start() override;
    // Finishes and applies the target.
    void finish() override;
    void update(int32_t elapsedMs) override;

    float startX() const { return m_startX; }
    float startY() const { return m_startY; }
    float targetX() const { return m_targetX; }
    float targetY() const { return m_targetY; }
    void setApply(bool applyX, bool applyY)
    {
        m_applyX = applyX;
        m_applyY = applyY;
    }

protected:
    // Over 300 ms, eased in and out.
    ModifierSettingsPair(float startX, float startY, float targetX, float targetY);
    // Over the duration, from the client's pair at start (1, 1 until then).
    ModifierSettingsPair(int32_t duration, bool easeInOut, float targetX, float targetY);

    // The pair as the settings hold it.
    virtual float settingX(const GraphicsSettings& settings) const = 0;
    virtual float settingY(const GraphicsSettings& settings) const = 0;
    virtual void setSettingX(GraphicsSettings& settings, float x) const = 0;
    virtual void setSettingY(GraphicsSettings& settings, float y) const = 0;

private:
    EasedPair eased() const;
    void apply(float x, float y);

    float m_startX;
    float m_startY;
    float m_targetX;
    float m_targetY;
    bool m_applyX;
    bool m_applyY;
};

} // namespace Kb2
