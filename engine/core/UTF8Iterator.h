// Walks the characters of UTF-8 text by the length rule of UTF8String.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/UTF8String.h"

namespace Kb2 {

class UTF8Iterator {
public:
    // Starts at character `start` (counted by the length rule); the code
    // point there is decoded, or 0 when that is past the end.
    UTF8Iterator(const UTF8String& text, int32_t start = 0);
    UTF8Iterator(const std::string& bytes, int32_t start = 0);

    // The length rule's value for the byte at the iterator (1 past the end).
    int32_t charLength() const;
    // Moves to the next character; false when that is past the end.
    bool next();
    bool atEnd() const;

    uint32_t codePoint() const { return m_codePoint; }
    int32_t byteOffset() const { return m_byteOffset; }
    int32_t index() const { return m_index; }

private:
    void begin(int32_t start);
    void decode();

    const std::string* m_string;
    int32_t m_byteOffset;
    int32_t m_index;
    uint32_t m_codePoint;
};

} // namespace Kb2
