/*
 * Stores a key event's fields; the repeat flag is narrowed to a byte holding 0 or 1, which
 * isRepeat reads back.
 */
#include "engine/core/KeyboardMessageData.h"

namespace Kb2 {

KeyboardMessageData::KeyboardMessageData(const KeyStroke& keyStroke, bool repeat, uint32_t location,
                                         int32_t sideKeyCode)
    : m_keyStroke(keyStroke), m_repeat(repeat ? 1 : 0), m_location(location), m_sideKeyCode(sideKeyCode)
{
}

} // namespace Kb2
