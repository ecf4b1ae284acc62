/*
 * Stores a wheel delta with its absolute size and direction; zero counts as upward.
 */
#include "engine/core/ScrollMessageData.h"

#include <cmath>

namespace Kb2 {

ScrollMessageData::ScrollMessageData(float delta)
    : m_delta(delta), m_magnitude(std::fabs(delta)), m_upward(delta >= 0.0f)
{
}

} // namespace Kb2
