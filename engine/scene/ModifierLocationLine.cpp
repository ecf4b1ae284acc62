/*
 * Moves the client along a line. Start reads the client's position, and update lets the base
 * advance the fraction, then applies the eased point between start and target. Finish applies the
 * end point. The points come from EasedPair, which is also given the relative option.
 */
#include "engine/scene/ModifierLocationLine.h"

#include "engine/scene/GameNode.h"

namespace Kb2 {

ModifierLocationLine::ModifierLocationLine(int32_t duration, float targetX, float targetY, bool relative,
                                           bool easeInOutCurve)
    : ModifierLocation(duration, 0.0f, 0.0f), m_targetX(targetX), m_targetY(targetY)
{
    // Starting from the client is always set here; relative is added only on request.
    addOptions(OPTION_START_FROM_CLIENT | (relative ? OPTION_RELATIVE : 0u));
    setEasing(easeInOutCurve ? &easeInOut : &easeLinear);
}

void ModifierLocationLine::start()
{
    // With no client, the start stays at the constructor's (0, 0).
    if (hasOption(OPTION_START_FROM_CLIENT) && client()) {
        m_startX = client()->x();
        m_startY = client()->y();
    }
}

EasedPair ModifierLocationLine::eased() const
{
    return EasedPair(m_startX, m_startY, m_targetX, m_targetY, hasOption(OPTION_RELATIVE));
}

void ModifierLocationLine::apply(float x, float y)
{
    m_currentX = x;
    m_currentY = y;
    m_setter(client(), x, y, m_applyX, m_applyY);
}

void ModifierLocationLine::finish()
{
    ModifierLocation::finish();
    const EasedPair pair = eased();
    apply(pair.endX(), pair.endY());
}

void ModifierLocationLine::update(int32_t elapsedMs)
{
    ModifierLocation::update(elapsedMs);
    // After the final period, the base update has already called this class's finish, which placed
    // the client on the end point, so nothing is applied again.
    if (hasRunOut())
        return;
    const EasedPair pair = eased();
    apply(pair.x(value()), pair.y(value()));
}

} // namespace Kb2
