// A key pressed or released, or a character typed: the key stroke (the
// character as its key code, the engine key code as its extra word), whether
// the key repeats, which side of the keyboard it is on (0 no side, 1 left or
// standard, 2 right or extended) and its engine code with the side resolved
// (left or right Shift, Control, Alt and Windows key).
#pragma once

#include <cstdint>

#include "engine/core/KeyStroke.h"
#include "engine/core/MessageData.h"

namespace Kb2 {

class KeyboardMessageData : public MessageData {
    KB2_CLASS_RECORD(KeyboardMessageData)

public:
    enum Location : uint32_t { LOCATION_NONE = 0, LOCATION_LEFT = 1, LOCATION_RIGHT = 2 };

    KeyboardMessageData(const KeyStroke& keyStroke, bool repeat, uint32_t location, int32_t sideKeyCode);

    const KeyStroke& getKeyStroke() const { return m_keyStroke; }
    // The engine key code (the stroke's extra word; 0 for a typed character)
    // and the character (the stroke's key code).
    int32_t getKeyCode() const { return static_cast<int32_t>(m_keyStroke.getExtra()); }
    uint32_t getCharacter() const { return static_cast<uint32_t>(m_keyStroke.getKeyCode()); }
    bool isRepeat() const { return m_repeat != 0; }
    uint32_t getLocation() const { return m_location; }
    int32_t getSideKeyCode() const { return m_sideKeyCode; }

private:
    KeyStroke m_keyStroke;
    uint8_t m_repeat;
    uint32_t m_location;
    int32_t m_sideKeyCode;
};

} // namespace Kb2
