// Text helpers shared by the label family (labels, tooltips, styled labels
// and the text input field): measuring with a label's font, the character
// classes that wrapping and word scans use, and escaping outside text
// before it is placed into styled-label markup.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KbVector.h"
#include "engine/core/UTF8String.h"

namespace Kb2 {

class Label;

// The width of the first count characters of the text (all of them when
// count is negative) as the label's font measures them at the label's
// character spacing; which picks the edge (Font::Measure). 0 without a
// label or font.
float measureTextWidth(int32_t which, int32_t count, const Label* label, const UTF8String& text);

// Blanks skipped before a truncation ellipsis: U+0020, U+00A0, U+2000 to
// U+200B, U+202F, U+205F and U+3000.
bool isBlankChar(uint32_t codePoint);
// Where a word wrap may break: tab, line feed, carriage return, U+2028,
// U+2029, U+0020, U+2000 to U+200B, U+205F and U+3000 (not the no-break
// spaces U+00A0 and U+202F).
bool isBreakChar(uint32_t codePoint);
// Line ends of laid-out text: line feed, carriage return, U+2028, U+2029.
bool isLineEndChar(uint32_t codePoint);
// White space between words of styled text: tab and the font spaces.
bool isWhiteChar(uint32_t codePoint);

// Text that did not come from the game's data (player names, online
// scores) made safe for styled-label markup, so that it can never start,
// end or hide a tag: malformed UTF-8 is dropped (see wellFormedCodePoints),
// every "[" gets the escaping backslash; a backslash
// before an "n" (which a styled label would turn into a line break) or at
// the end (where it would escape a tag that follows) is followed by a zero
// width space (U+200B).
UTF8String escapeMarkup(const UTF8String& text);

// The code points of well-formed UTF-8 (scalar values in their shortest
// form); every byte of a malformed sequence is dropped on its own.
KbVector<uint32_t> wellFormedCodePoints(const std::string& bytes);

// The code points of the text by the length rule (a character cut short
// by the end reads as its lead byte).
void codePointsOf(const UTF8String& text, KbVector<uint32_t>& out);
// Text from code points (code points from 0x200000 up are left out).
UTF8String textOf(const KbVector<uint32_t>& codePoints, int32_t start, int32_t count);

// A markup number as "%i" reads it (decimal, "0x" hexadecimal or octal
// with a leading 0, after optional blanks and a sign), or with base 10 as
// "%d" reads it (decimal only), saturated to the 32-bit range; false when
// no number starts the text.
bool parseMarkupInteger(const std::string& text, int32_t& out, int base = 0);
// A markup colour: hex digits with or without "#", "0x" or "0X", as
// 0xAARRGGBB; false when no digit is read.
bool parseMarkupColor(const std::string& text, uint32_t& out);

// Replaces every backslash-n pair by a line feed.
UTF8String expandLineBreaks(const UTF8String& text);

} // namespace Kb2
