// One key stroke: the engine key code (0 for typed characters) and the
// character it stands for (a Unicode code point; 0 when it types none).
#pragma once

#include <cstdint>

namespace Kb2 {

class KeyStroke {
public:
    KeyStroke(int32_t keyCode = 0, uint32_t character = 0) : m_keyCode(keyCode), m_character(character) {}

    int32_t getKeyCode() const { return m_keyCode; }
    uint32_t getCharacter() const { return m_character; }

    bool operator==(const KeyStroke& other) const
    {
        return m_keyCode == other.m_keyCode && m_character == other.m_character;
    }
    bool operator!=(const KeyStroke& other) const { return !(*this == other); }

private:
    int32_t m_keyCode;
    uint32_t m_character;
};

} // namespace Kb2
