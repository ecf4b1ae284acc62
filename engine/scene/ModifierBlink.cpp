/*
 * Drives a four-phase alpha blink. Each update first passes every phase whose length has run out,
 * counting a cycle whenever phase 0 comes round. It then computes the alpha for the current phase,
 * which is constant while holding and linear while fading. It writes that alpha to each added
 * target, or else to the client's graphics settings. The elapsed time is added only after that, so
 * the alpha shown reflects the time before this update.
 */
#include "engine/scene/ModifierBlink.h"

#include "engine/media/GraphicsSettings.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

namespace {

// Negative lengths become 0, so the sum tested in update can only be 0 when every phase is empty.
int32_t notNegative(int32_t length)
{
    return length < 0 ? 0 : length;
}

} // namespace

ModifierBlink::ModifierBlink(float alphaA, float alphaB, int32_t fadeAToB, int32_t fadeBToA, int32_t holdB,
                             int32_t holdA)
    : m_phaseElapsed(0),
      m_phaseLength(0),
      m_phase(0),
      m_alphaA(alphaA),
      m_alphaB(alphaB),
      m_currentAlpha(alphaA),
      m_lengths{notNegative(holdA), notNegative(fadeAToB), notNegative(holdB), notNegative(fadeBToA)},
      m_cyclesDone(0),
      m_maximumCycles(-1)
{
}

void ModifierBlink::addTarget(GraphicsSettings* target)
{
    if (target)
        m_targets.pushBack(target);
}

void ModifierBlink::applyAlpha()
{
    if (!m_targets.empty()) {
        for (GraphicsSettings* target : m_targets)
            target->setAlpha(m_currentAlpha);
    } else if (GraphicsSettings* settings = GraphicsSettings::of(client())) {
        settings->setAlpha(m_currentAlpha);
    }
}

void ModifierBlink::update(int32_t elapsedMs)
{
    // With every phase 0 long, the phase loop below would never end, so the blink finishes at
    // once.
    if (m_lengths[0] + m_lengths[1] + m_lengths[2] + m_lengths[3] == 0) {
        finish();
        return;
    }
    // The phase starts at 0 with length 0, so the first update moves straight into phase 1 (fade A
    // to B), and hold A first runs when phase 0 comes round and counts a cycle. Example: lengths
    // {100, 200, 100, 200} in phase 1 with 250 elapsed gives phase 2 with 50 elapsed.
    while (m_phaseElapsed >= m_phaseLength) {
        m_phase = (m_phase + 1) % 4;
        m_phaseElapsed -= m_phaseLength;
        m_phaseLength = m_lengths[m_phase];
        if (m_phase == 0)
            ++m_cyclesDone;
    }
    // Only a positive maximum is checked, so 0 or -1 blinks for ever; with 2, the blink ends on
    // the second arrival at phase 0.
    if (m_maximumCycles >= 1 && m_cyclesDone >= m_maximumCycles) {
        m_currentAlpha = m_alphaA;
        finish();
        m_phaseElapsed += elapsedMs;
        return;
    }
    // A phase 0 long gives t 0, with no division by zero.
    const float t = m_phaseLength > 0 ? static_cast<float>(static_cast<uint32_t>(m_phaseElapsed)) /
                                            static_cast<float>(static_cast<uint32_t>(m_phaseLength))
                                      : 0.0f;
    switch (m_phase) {
    case 0:
        m_currentAlpha = m_alphaA;
        break;
    case 1:
        m_currentAlpha = m_alphaA + (m_alphaB - m_alphaA) * t;
        break;
    case 2:
        m_currentAlpha = m_alphaB;
        break;
    default:
        m_currentAlpha = m_alphaB + (m_alphaA - m_alphaB) * t;
        break;
    }
    applyAlpha();
    m_phaseElapsed += elapsedMs;
}

void ModifierBlink::finish()
{
    Modifier::finish();
    m_currentAlpha = m_alphaA;
    applyAlpha();
}

} // namespace Kb2
