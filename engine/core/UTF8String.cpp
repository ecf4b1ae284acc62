/*
 * Holds UTF-8 bytes and answers character questions over them with two byte rules. The counting
 * rule (startsCharacter) drives length, byteOffset, charIndex and previousCharStart; the length
 * rule (charLength) drives decoding, codePointAt and the forward part of trim. The character count
 * is cached in mutable fields: each mutator calls changed, and length recounts on its next call.
 * wellFormedLength is the strict check shared by isValid and validated. Searches and edits turn
 * character indices into byte offsets and then work on the bytes.
 */
#include "engine/core/UTF8String.h"

#include "platform/kernel32/kernel32.h"

namespace Kb2 {

namespace {

// Only bytes of the form 10xxxxxx continue a character, so 0x41 and 0xE9 count as starts and 0xA9
// does not.
bool startsCharacter(unsigned char b)
{
    return (b & 0xC0) != 0x80;
}

} // namespace

UTF8String::UTF8String() : m_stale(false), m_count(0) {}

UTF8String::UTF8String(const char* text) : m_bytes(text ? text : ""), m_stale(true), m_count(0) {}

// Empty bytes already have the right count of 0, so only non-empty text starts stale.
UTF8String::UTF8String(const std::string& bytes) : m_bytes(bytes), m_stale(!bytes.empty()), m_count(0) {}

std::string UTF8String::fromCodePoint(uint32_t cp)
{
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(Kb2EncodeUtf8(cp, bytes)));
}

int32_t UTF8String::charLength(unsigned char b)
{
    // Tests run from the top down, so the 0xF0, 0xE0 and 0xC0 thresholds only need lower bounds;
    // 0xC0 and 0xC1 are split off first because they can only begin overlong forms.
    if (b == 0xC0 || b == 0xC1 || b >= 0xF5)
        return 1;
    if (b >= 0xF0)
        return 4;
    if (b >= 0xE0)
        return 3;
    if (b >= 0xC0)
        return 2;
    return 1;
}

namespace {

// The length of the well-formed character at the offset, or 0 when the
// bytes there are ill-formed; `consumed` is then the length of the maximal
// ill-formed part (at least 1).
int32_t wellFormedLength(const unsigned char* s, std::size_t size, std::size_t offset, int32_t& consumed)
{
    const unsigned char lead = s[offset];
    consumed = 1;
    if (lead < 0x80)
        return 1;
    int32_t length;
    // Only the second byte gets a narrowed range: after 0xE0 at least 0xA0 and after 0xF0 at least
    // 0x90 (no overlong forms), after 0xED at most 0x9F (no surrogates), after 0xF4 at most 0x8F
    // (nothing above U+10FFFF).
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int32_t i = 1; i < length; ++i) {
        if (offset + static_cast<std::size_t>(i) >= size)
            return 0;
        const unsigned char b = s[offset + static_cast<std::size_t>(i)];
        const bool fits = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits)
            return 0;
        // consumed grows with each byte that fits, so E2 82 41 returns 0 with consumed 2, and the
        // 41 is then read as its own character.
        consumed = i + 1;
    }
    return length;
}

} // namespace

bool UTF8String::isValid(const std::string& bytes)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
    int32_t consumed = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const int32_t length = wellFormedLength(s, bytes.size(), i, consumed);
        if (length == 0)
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string UTF8String::validated(const std::string& bytes)
{
    if (isValid(bytes))
        return bytes;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() + 8);
    int32_t consumed = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const int32_t length = wellFormedLength(s, bytes.size(), i, consumed);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Skipping consumed bytes gives one U+FFFD per maximal ill-formed part: F0 9F 41
            // becomes EF BF BD followed by 41.
            i += static_cast<std::size_t>(consumed);
        } else {
            out.append(bytes, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        }
    }
    return out;
}

uint32_t UTF8String::decodeAt(int32_t offset) const
{
    return decodeAt(m_bytes, offset);
}

uint32_t UTF8String::decodeAt(const std::string& bytes, int32_t offset)
{
    const int32_t size = static_cast<int32_t>(bytes.size());
    if (offset < 0 || offset >= size)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned char lead = s[offset];
    int32_t length = charLength(lead);
    // A one-byte character, or one cut short by the end of the text, reads
    // as the byte's own value (so a lone 0xE9 reads as U+00E9).
    if (length == 1 || offset + length > size)
        return lead;
    // The mask keeps the payload bits of a 2-, 3- or 4-byte lead, and each following byte adds six
    // bits; C3 A9 gives (0xC3 & 0x1F) = 3, then (3 << 6) | 0x29 = 0xE9.
    static const unsigned char leadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t cp = lead & leadMask[length];
    for (int32_t i = 1; i < length; ++i) {
        cp = (cp << 6) | (s[offset + i] & 0x3F);
    }
    return cp;
}

int32_t UTF8String::length() const
{
    // Recounts only after a change; the fields are mutable so this const call can store the
    // result.
    if (m_stale) {
        int32_t count = 0;
        for (char c : m_bytes) {
            if (startsCharacter(static_cast<unsigned char>(c)))
                ++count;
        }
        m_count = count;
        m_stale = false;
    }
    return m_count;
}

int32_t UTF8String::byteOffset(int32_t index) const
{
    const int32_t size = byteLength();
    int32_t pos = 0;
    for (int32_t n = 0; n < index && pos < size; ++n) {
        // Each turn steps past the start byte and then over continuation bytes; stopping at the
        // size makes an index at or past the end give the byte length, and a negative index give
        // 0.
        ++pos;
        while (pos < size && !startsCharacter(static_cast<unsigned char>(m_bytes[pos])))
            ++pos;
    }
    return pos;
}

int32_t UTF8String::charIndex(int32_t offset) const
{
    if (offset == npos)
        return npos;
    int32_t end = offset < byteLength() ? offset : byteLength();
    int32_t count = 0;
    for (int32_t i = 0; i < end; ++i) {
        if (startsCharacter(static_cast<unsigned char>(m_bytes[i])))
            ++count;
    }
    return count;
}

int32_t UTF8String::previousCharStart(int32_t offset) const
{
    int32_t p = offset - 1;
    if (p > byteLength() - 1)
        p = byteLength() - 1;
    while (p >= 0 && !startsCharacter(static_cast<unsigned char>(m_bytes[p])))
        --p;
    return p >= 0 ? p : -1;
}

uint32_t UTF8String::codePointAt(int32_t index) const
{
    int32_t pos = 0;
    for (int32_t n = 0; n < index; ++n) {
        if (pos >= byteLength())
            return 0;
        pos += charLength(static_cast<unsigned char>(m_bytes[pos]));
    }
    return decodeAt(pos);
}

int32_t UTF8String::find(const UTF8String& needle, int32_t from) const
{
    // The byte result is turned back into a character index; a from past the end searches from the
    // byte length, where only an empty needle matches.
    size_t found = m_bytes.find(needle.m_bytes, static_cast<size_t>(byteOffset(from)));
    if (found == std::string::npos)
        return npos;
    return charIndex(static_cast<int32_t>(found));
}

namespace {

bool setContains(const UTF8String& set, uint32_t cp)
{
    int32_t pos = 0;
    while (pos < set.byteLength()) {
        if (set.decodeAt(pos) == cp)
            return true;
        pos += UTF8String::charLength(static_cast<unsigned char>(set.bytes()[pos]));
    }
    return false;
}

} // namespace

int32_t UTF8String::findFirstOf(const UTF8String& set, int32_t from) const
{
    int32_t count = length();
    for (int32_t i = from < 0 ? 0 : from; i < count; ++i) {
        if (setContains(set, codePointAt(i)))
            return i;
    }
    return npos;
}

int32_t UTF8String::findLastOf(const UTF8String& set, int32_t from) const
{
    int32_t count = length();
    // An empty string gives a start of -1, so the loop does not run and npos is returned.
    int32_t start = (from < 0 || from >= count) ? count - 1 : from;
    for (int32_t i = start; i >= 0; --i) {
        if (setContains(set, codePointAt(i)))
            return i;
    }
    return npos;
}

UTF8String UTF8String::mid(int32_t start, int32_t count) const
{
    int32_t begin = byteOffset(start);
    int32_t end = byteOffset(start + count);
    // Both ends stop at the byte length in byteOffset, so a range running past the end yields what
    // is left, and a non-positive count yields empty text.
    if (end <= begin)
        return UTF8String(std::string());
    return UTF8String(m_bytes.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

UTF8String UTF8String::substr(int32_t start, int32_t count) const
{
    // For "abc", substr(1, 10) clamps last to 3 and calls mid(1, 2), giving "bc".
    int32_t last = start + count;
    if (last > length())
        last = length();
    return mid(start, last - start);
}

void UTF8String::append(const UTF8String& text)
{
    m_bytes += text.m_bytes;
    changed();
}

void UTF8String::appendChar(uint32_t codePoint)
{
    m_bytes += fromCodePoint(codePoint);
    changed();
}

void UTF8String::insert(int32_t position, const UTF8String& text)
{
    m_bytes.insert(static_cast<size_t>(byteOffset(position)), text.m_bytes);
    changed();
}

void UTF8String::replaceAll(const UTF8String& from, const UTF8String& to)
{
    if (from.m_bytes.empty())
        return;
    size_t pos = 0;
    while ((pos = m_bytes.find(from.m_bytes, pos)) != std::string::npos) {
        m_bytes.replace(pos, from.m_bytes.size(), to.m_bytes);
        // Moving past the inserted bytes keeps replacements from being searched again: "aa" with
        // "a" replaced by "aa" ends as "aaaa".
        pos += to.m_bytes.size();
    }
    changed();
}

void UTF8String::assign(const UTF8String& other)
{
    m_bytes = other.m_bytes;
    m_stale = other.m_stale;
    m_count = other.m_count;
}

bool UTF8String::isTrimmedChar(uint32_t cp)
{
    return cp == 0x20 || cp == 0x09 || cp == 0x2002 || cp == 0xA0;
}

void UTF8String::trim(bool trimEnd)
{
    int32_t begin = 0;
    const int32_t size = byteLength();
    // The forward walk goes by the length rule, so a lead cut short by the end can step begin past
    // the size; the clamp below brings it back.
    while (begin < size && isTrimmedChar(decodeAt(begin)))
        begin += charLength(static_cast<unsigned char>(m_bytes[begin]));
    if (begin > size)
        begin = size;
    int32_t end = size;
    if (trimEnd) {
        while (end > begin) {
            // The backward walk goes by the counting rule; the start < begin test keeps it from
            // crossing what the front scan kept.
            int32_t start = previousCharStart(end);
            if (start < begin || !isTrimmedChar(decodeAt(start)))
                break;
            end = start;
        }
    }
    // Returning before changed keeps a valid cached count when nothing was removed.
    if (begin == 0 && end == size)
        return;
    m_bytes = m_bytes.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    changed();
}

void UTF8String::split(const UTF8String& separator, KbVector<UTF8String>& out, bool keepEmpty) const
{
    if (separator.m_bytes.empty()) {
        if (!m_bytes.empty())
            out.pushBack(*this);
        return;
    }
    size_t start = 0;
    size_t found;
    while ((found = m_bytes.find(separator.m_bytes, start)) != std::string::npos) {
        // "a,,b" split on "," gives "a", then "" only with keepEmpty, then "b"; for "a," no
        // trailing empty part is added.
        if (found > start || keepEmpty)
            out.pushBack(UTF8String(m_bytes.substr(start, found - start)));
        start = found + separator.m_bytes.size();
    }
    if (start < m_bytes.size())
        out.pushBack(UTF8String(m_bytes.substr(start)));
}

UTF8String operator+(const UTF8String& left, const UTF8String& right)
{
    return UTF8String(left.m_bytes + right.m_bytes);
}

} // namespace Kb2
