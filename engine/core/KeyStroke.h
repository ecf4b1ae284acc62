// One key as widgets match it: the key's character code, that character in
// lower case as text (made once, at construction), and an extra word. The
// window side puts the engine key code in the extra word (0 for typed
// characters); every fire key a button makes has 0. Two strokes match when
// their extra words are equal and their texts are the same bytes: the
// character code itself is not compared, so "A" matches "a".
#pragma once

#include <cstdint>

#include "engine/core/UTF8String.h"

namespace Kb2 {

class KeyStroke {
public:
    KeyStroke(int32_t keyCode = 0, uint32_t extra = 0);
    KeyStroke(const KeyStroke& other) = default;
    KeyStroke& operator=(const KeyStroke& other) = default;
    virtual ~KeyStroke() {}

    // The character code of the key.
    int32_t getKeyCode() const { return m_keyCode; }
    // The character in lower case (empty for code 0).
    const UTF8String& getText() const { return m_text; }
    uint32_t getExtra() const { return m_extra; }

    bool matches(const KeyStroke& other) const;

private:
    int32_t m_keyCode;
    UTF8String m_text;
    uint32_t m_extra;
};

} // namespace Kb2
