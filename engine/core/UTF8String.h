// Text in UTF-8 that also counts and indexes characters; used for
// everything shown on screen.
//
// Two byte rules are used, and they do not validate UTF-8:
// - counting: a byte starts a character unless its top bits are 10;
// - length: the byte length of the character that starts with byte b is 1
//   for 0xC0, 0xC1 and from 0xF5 up, 4 from 0xF0, 3 from 0xE0, 2 from 0xC0,
//   otherwise 1 (so a stray continuation byte is a character of its own).
// Character indices count by the counting rule; walking and decoding use
// the length rule. Decoding never reads past the end of the bytes: a
// character cut short by the end reads as its lead byte's own value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KbVector.h"

namespace Kb2 {

class UTF8String {
public:
    // The "not found" position.
    static constexpr int32_t npos = -1;

    // Empty, with a valid count of 0.
    UTF8String();
    // Copies a zero-terminated byte string (null reads as empty).
    UTF8String(const char* text);
    UTF8String(const std::string& bytes);

    // The UTF-8 bytes of a code point: 1 to 4 bytes below 0x200000 (surrogates
    // included; 0 gives one zero byte), empty text from 0x200000 up.
    static std::string fromCodePoint(uint32_t codePoint);
    // The length rule for a lead byte.
    static int32_t charLength(unsigned char leadByte);
    // Whether the bytes are well-formed UTF-8 (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    static bool isValid(const std::string& bytes);
    // The bytes with each ill-formed sequence (each maximal part of one that
    // could still have begun a character) replaced by U+FFFD; valid text is
    // returned unchanged. Used wherever text from outside enters: typed
    // text, names, files read.
    static std::string validated(const std::string& bytes);

    // The code point of the character starting at the byte offset (by the
    // length rule); 0 outside the text.
    uint32_t decodeAt(int32_t byteOffset) const;
    // The same over any bytes.
    static uint32_t decodeAt(const std::string& bytes, int32_t byteOffset);

    // The number of characters (counting rule), cached until the bytes change.
    int32_t length() const;
    // The byte offset of a character; the byte length when the index is at or
    // past the end.
    int32_t byteOffset(int32_t charIndex) const;
    // The number of character starts before the byte offset; npos stays npos.
    int32_t charIndex(int32_t byteOffset) const;
    // The start of the character before the byte offset; -1 when none.
    int32_t previousCharStart(int32_t byteOffset) const;
    // The code point of a character, walking by the length rule; 0 past the end.
    uint32_t codePointAt(int32_t charIndex) const;

    // Searches by characters; npos when not found. findLastOf with from -1
    // starts at the last character.
    int32_t find(const UTF8String& needle, int32_t from = 0) const;
    int32_t findFirstOf(const UTF8String& set, int32_t from = 0) const;
    int32_t findLastOf(const UTF8String& set, int32_t from = -1) const;

    // The characters from start, count of them; mid does not clamp, substr
    // clamps the end to the length.
    UTF8String mid(int32_t start, int32_t count) const;
    UTF8String substr(int32_t start, int32_t count) const;

    void append(const UTF8String& text);
    void appendChar(uint32_t codePoint);
    void insert(int32_t charPosition, const UTF8String& text);
    // Replaces every occurrence of the bytes of `from` (left to right, never
    // inside replaced text; an empty `from` changes nothing).
    void replaceAll(const UTF8String& from, const UTF8String& to);
    void assign(const UTF8String& other);

    // Removes leading space, tab, U+2002 and U+00A0 characters, and with the
    // flag trailing ones too.
    void trim(bool trimEnd);
    // Whether trim removes the character.
    static bool isTrimmedChar(uint32_t codePoint);
    // Appends the parts between separators to `out`: an empty part before
    // a separator only with keepEmpty, the part after the last separator
    // only when it is not empty.
    void split(const UTF8String& separator, KbVector<UTF8String>& out, bool keepEmpty) const;

    const std::string& bytes() const { return m_bytes; }
    const char* c_str() const { return m_bytes.c_str(); }
    int32_t byteLength() const { return static_cast<int32_t>(m_bytes.size()); }
    bool empty() const { return m_bytes.empty(); }

    bool operator==(const UTF8String& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const UTF8String& other) const { return m_bytes != other.m_bytes; }

    // The left bytes followed by the right ones; a std::string on either
    // side is made into a UTF8String first.
    friend UTF8String operator+(const UTF8String& left, const UTF8String& right);

private:
    void changed() { m_stale = true; }

    std::string m_bytes;
    mutable bool m_stale;
    mutable int32_t m_count;
};

} // namespace Kb2
