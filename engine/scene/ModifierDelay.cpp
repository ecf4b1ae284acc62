/*
 * Finishes once one of three waits is over, checked in a fixed order: a watched node first, then a
 * watched modifier, then the countdown; describe follows the same order.
 */
#include "engine/scene/ModifierDelay.h"

#include "engine/core/StringConversion.h"

namespace Kb2 {

ModifierDelay::ModifierDelay(int32_t duration) : m_remaining(duration)
{
    addOptions(OPTION_BLOCKING);
}

std::string ModifierDelay::describe() const
{
    std::string text = Modifier::describe() + "for ";
    if (m_watchedNode)
        return text + "<" + m_watchedNode->toString() + "> ";
    if (m_watchedModifier)
        return text + "<" + m_watchedModifier->toString() + "> ";
    return text + intToString(m_remaining) + "ms; ";
}

void ModifierDelay::update(int32_t elapsedMs)
{
    bool done;
    // While a node or modifier is watched, the countdown is not decremented, so the duration plays
    // no part.
    if (m_watchedNode) {
        done = m_watchedNode->modifiers().empty();
    } else if (m_watchedModifier) {
        done = m_watchedModifier->hasFinishedBit();
    } else {
        m_remaining -= elapsedMs;
        // Overshoot is fine: 30 remaining minus 50 elapsed gives -20, and the delay finishes.
        done = m_remaining <= 0;
    }
    if (done)
        finish();
}

} // namespace Kb2
