/*
 * Moves the alpha of a GraphicsSettings target, by default the client's own, from m_from to the
 * end value as the ModifierFraction advances, and writes the exact end value on finish.
 */
#include "engine/scene/ModifierAlpha.h"

#include "engine/core/StringConversion.h"
#include "engine/media/GraphicsSettings.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

ModifierAlpha::ModifierAlpha(int32_t duration, float from, float to)
    : ModifierFraction(duration), m_from(from), m_to(to), m_target(nullptr)
{
}

// The 1.0 start is replaced by the target's alpha at start(); without a target it stays 1.0.
ModifierAlpha::ModifierAlpha(int32_t duration, float to) : ModifierAlpha(duration, 1.0f, to)
{
    addOptions(OPTION_START_FROM_CLIENT);
}

void ModifierAlpha::setClient(GameNode* client)
{
    ModifierFraction::setClient(client);
    m_target = GraphicsSettings::of(client);
}

void ModifierAlpha::setTarget(GraphicsSettings* target)
{
    m_target = target;
}

void ModifierAlpha::start()
{
    if (hasOption(OPTION_START_FROM_CLIENT) && m_target)
        m_from = m_target->alpha();
}

float ModifierAlpha::endValue() const
{
    // Relative example: from 0.4 and to 0.3 give an end value of 0.7.
    return hasOption(OPTION_RELATIVE) ? m_to + m_from : m_to;
}

void ModifierAlpha::finish()
{
    ModifierFraction::finish();
    // Setting the end value here makes the alpha land exactly on it, even when the last update
    // fell short.
    if (m_target)
        m_target->setAlpha(endValue());
}

void ModifierAlpha::update(int32_t elapsedMs)
{
    ModifierFraction::update(elapsedMs);
    if (hasRunOut())
        return;
    if (m_target)
        m_target->setAlpha((endValue() - m_from) * value() + m_from);
}

std::string ModifierAlpha::describe() const
{
    // Shows the stored target m_to, not the relative end value.
    return ModifierFraction::describe() + floatToString(m_from) + " -> " + floatToString(m_to) + " ";
}

} // namespace Kb2
