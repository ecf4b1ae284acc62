/*
 * Stores a mouse event; the double-click flag is kept as a byte, 0 or 1.
 */
#include "engine/core/MouseMessageData.h"

namespace Kb2 {

MouseMessageData::MouseMessageData(const Point_t<float>& position, uint32_t buttons, bool doubleClick)
    : m_position(position), m_buttons(buttons), m_doubleClick(doubleClick ? 1 : 0)
{
}

} // namespace Kb2
