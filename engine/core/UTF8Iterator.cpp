/*
 * Walks a byte string one character at a time by UTF8String's length rule, keeping the byte
 * offset, the character index and the decoded code point in step. The constructors skip to the
 * start character, and next advances all three together. Only a pointer to the bytes is kept, so
 * they must outlive the iterator.
 */
#include "engine/core/UTF8Iterator.h"

namespace Kb2 {

UTF8Iterator::UTF8Iterator(const UTF8String& text, int32_t start)
    : m_string(&text.bytes()), m_byteOffset(0), m_index(0), m_codePoint(0)
{
    begin(start);
}

UTF8Iterator::UTF8Iterator(const std::string& bytes, int32_t start)
    : m_string(&bytes), m_byteOffset(0), m_index(0), m_codePoint(0)
{
    begin(start);
}

void UTF8Iterator::begin(int32_t start)
{
    if (start < 1) {
        if (!m_string->empty())
            decode();
        return;
    }
    for (int32_t i = 0; i < start && !atEnd(); ++i) {
        m_byteOffset += charLength();
        ++m_index;
    }
    decode();
}

void UTF8Iterator::decode()
{
    m_codePoint = atEnd() ? 0 : UTF8String::decodeAt(*m_string, m_byteOffset);
}

int32_t UTF8Iterator::charLength() const
{
    if (atEnd())
        return 1;
    return UTF8String::charLength(static_cast<unsigned char>((*m_string)[static_cast<size_t>(m_byteOffset)]));
}

bool UTF8Iterator::next()
{
    if (atEnd())
        return false;
    // A lead byte whose length runs past the end moves the offset beyond the size, which is why
    // atEnd tests with >= rather than ==.
    m_byteOffset += charLength();
    ++m_index;
    decode();
    return !atEnd();
}

bool UTF8Iterator::atEnd() const
{
    return m_byteOffset >= static_cast<int32_t>(m_string->size());
}

} // namespace Kb2
