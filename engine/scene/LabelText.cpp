/*
 * Measures text with a label's font, sorts code points into the blank, break, line-end and white
 * classes that wrapping and word scans use, and converts between UTF-8 text and code-point
 * vectors. It also escapes outside text for markup and reads the integers and colours that markup
 * tags carry. escapeMarkup passes wellFormedCodePoints' output back through
 * UTF8String::fromCodePoint. codePointsOf and textOf carry text to and from the vectors the layout
 * walks. None of the functions keeps state, so they may be called in any order.
 */
#include "engine/scene/LabelText.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "engine/media/Font.h"
#include "engine/scene/Label.h"

namespace Kb2 {

float measureTextWidth(int32_t which, int32_t count, const Label* label, const UTF8String& text)
{
    Font* font = label ? label->font() : nullptr;
    if (!font || count == 0)
        return 0.0f;
    // Every negative count reaches the font as -1, the whole text; a count of 0 has already
    // returned, so the font is never asked to measure an empty span.
    return font->measure(text, label->charSpacing(), which, 0, count < 0 ? -1 : count);
}

bool isBlankChar(uint32_t c)
{
    return c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isBreakChar(uint32_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x20 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x205F || c == 0x3000;
}

bool isLineEndChar(uint32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool isWhiteChar(uint32_t c)
{
    return c == '\t' || c == 0x20 || (c >= 0x2000 && c <= 0x200B) || c == 0x205F || c == 0x3000 || c == 0xA0 ||
           c == 0x202F;
}

KbVector<uint32_t> wellFormedCodePoints(const std::string& bytes)
{
    KbVector<uint32_t> out;
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        int32_t length;
        uint32_t value;
        if (lead < 0x80) {
            out.pushBack(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
        } else {
            ++i;
            continue;
        }
        // A sequence cut short by the end of the bytes fails here, and the loop stops at the first
        // byte that is not of the form 10xxxxxx.
        bool ok = i + static_cast<size_t>(length) <= size;
        for (int32_t k = 1; ok && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u)
                ok = false;
            else
                value = (value << 6) | (next & 0x3Fu);
        }
        // E0 80 80 decodes to 0, below 0x800, so it is rejected as overlong; ED A0 80 decodes to
        // 0xD800, a surrogate, and is rejected too.
        const uint32_t smallest = length == 2 ? 0x80u : (length == 3 ? 0x800u : 0x10000u);
        if (!ok || value < smallest || value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu)) {
            // Only the lead byte is passed over; each of its continuation bytes then comes up as a
            // lead in 0x80 to 0xBF and is dropped on its own.
            ++i;
            continue;
        }
        out.pushBack(value);
        i += static_cast<size_t>(length);
    }
    return out;
}

UTF8String escapeMarkup(const UTF8String& text)
{
    // Malformed bytes go first: a lead byte could otherwise hide an escape
    // inside what the layout reads as one character.
    const KbVector<uint32_t> chars = wellFormedCodePoints(text.bytes());
    std::string out;
    out.reserve(text.bytes().size() + 8);
    for (int32_t i = 0; i < chars.size(); ++i) {
        const uint32_t c = chars[i];
        if (c == '[') {
            out += "\\[";
        } else if (c == '\\') {
            out += '\\';
            // The text "a\n" becomes the bytes 'a', '\\', E2 80 8B, 'n', so no backslash-n pair is
            // left for expandLineBreaks to match.
            if (i + 1 == chars.size() || chars[i + 1] == 'n')
                out += "\xE2\x80\x8B";
        } else {
            out += UTF8String::fromCodePoint(c);
        }
    }
    return UTF8String(out);
}

void codePointsOf(const UTF8String& text, KbVector<uint32_t>& out)
{
    const int32_t size = text.byteLength();
    for (int32_t offset = 0; offset < size;) {
        out.pushBack(text.decodeAt(offset));
        offset += UTF8String::charLength(static_cast<unsigned char>(text.bytes()[offset]));
    }
}

UTF8String textOf(const KbVector<uint32_t>& codePoints, int32_t start, int32_t count)
{
    std::string bytes;
    // With 5 code points, start 3 and count 4 give end 5, not 7; start -2 and count 3 give end 1,
    // so only index 0 is copied.
    const int32_t end = count < 0 || start + count > codePoints.size() ? codePoints.size() : start + count;
    for (int32_t i = start < 0 ? 0 : start; i < end; ++i)
        bytes += UTF8String::fromCodePoint(codePoints[i]);
    return UTF8String(bytes);
}

bool parseMarkupInteger(const std::string& text, int32_t& out, int base)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(start, &end, base);
    // Text after the number is ignored: "12px" gives 12 and true.
    if (end == start)
        return false;
    // strtoll's own overflow value also lands here, so "3000000000" gives 2147483647.
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

bool parseMarkupColor(const std::string& text, uint32_t& out)
{
    size_t at = 0;
    if (text.compare(0, 1, "#") == 0)
        at = 1;
    else if (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)
        at = 2;
    uint32_t value = 0;
    size_t digits = 0;
    // "#FF8000" reads six digits and gives 0x00FF8000. Reading stops at the first character that
    // is not a hex digit. More than eight digits shift the first ones out, so "123456789" gives
    // 0x23456789.
    for (; at < text.size(); ++at, ++digits) {
        const char c = text[at];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        value = (value << 4) | digit;
    }
    // A lone "#" or "0x" reads no digit and fails.
    if (digits == 0)
        return false;
    out = value;
    return true;
}

UTF8String expandLineBreaks(const UTF8String& text)
{
    UTF8String result(text);
    result.replaceAll(UTF8String("\\n"), UTF8String("\n"));
    return result;
}

} // namespace Kb2
