// Blinks alpha between two values in four phases: hold A, fade A to B, hold
// B, fade B to A; for ever, or for a maximum number of cycles, after which it
// finishes at alpha A. It sets the alpha of its further targets when it has
// any, else of its client's graphics settings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KbVector.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class GraphicsSettings;

class ModifierBlink : public Modifier {
    KB2_CLASS_RECORD(ModifierBlink)

public:
    // Phase lengths in milliseconds; a negative length counts as 0. A blink
    // whose phases are all 0 long has nothing to show and finishes at its
    // first update.
    ModifierBlink(float alphaA, float alphaB, int32_t fadeAToB, int32_t fadeBToA, int32_t holdB, int32_t holdA);

    void update(int32_t elapsedMs) override;
    // Finishes and applies alpha A.
    void finish() override;

    // -1 (the default) blinks for ever.
    void setMaximumCycles(int32_t cycles) { m_maximumCycles = cycles; }
    int32_t maximumCycles() const { return m_maximumCycles; }
    int32_t cyclesDone() const { return m_cyclesDone; }
    int32_t phase() const { return m_phase; }
    float currentAlpha() const { return m_currentAlpha; }
    // Not counted: each target must outlive the modifier.
    void addTarget(GraphicsSettings* target);

private:
    void applyAlpha();

    int32_t m_phaseElapsed;
    int32_t m_phaseLength;
    int32_t m_phase;
    float m_alphaA;
    float m_alphaB;
    float m_currentAlpha;
    // Indexed by phase: hold A, fade A to B, hold B, fade B to A.
    int32_t m_lengths[4];
    int32_t m_cyclesDone;
    int32_t m_maximumCycles;
    KbVector<GraphicsSettings*> m_targets;
};

} // namespace Kb2
