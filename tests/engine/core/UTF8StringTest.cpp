/*
 * Tests the UTF-8 string class, its iterator, wide and ANSI conversion, and full lower-case
 * mapping. Two byte rules are pinned down. length() and the index functions skip stray
 * continuation bytes, while decodeAt, charLength and UTF8Iterator take each lead byte as one
 * character and combine the bytes after it unchecked. validated and isValid form the strict path,
 * turning ill-formed bytes into replacement characters. The character count is cached and must
 * follow every change to the bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/CaseMapping.h"
#include "engine/core/UTF8Iterator.h"
#include "engine/core/UTF8String.h"
#include "engine/core/WideText.h"

using Kb2::UTF8Iterator;
using Kb2::UTF8String;

TEST(UTF8String, CountsIndexesAndDecodes)
{
    UTF8String s("\xC3\xA9" "A");
    // Two characters in three bytes. Indexes past the end give code point 0.
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(s.codePointAt(0), 0xE9u);
    EXPECT_EQ(s.codePointAt(1), 0x41u);
    EXPECT_EQ(s.codePointAt(2), 0u);
    EXPECT_EQ(s.byteOffset(1), 2);
    // An offset past the end clamps to the byte length, 3.
    EXPECT_EQ(s.byteOffset(9), 3);
    // Byte offset 2 is character 1; npos passes through unchanged.
    EXPECT_EQ(s.charIndex(2), 1);
    EXPECT_EQ(s.charIndex(UTF8String::npos), UTF8String::npos);
    // previousCharStart steps back to the start of the character before a byte offset. Offset 99
    // clamps to the end and gives 2, the start of the last character. Offset 0 has no character
    // before it, so the result is -1.
    EXPECT_EQ(s.previousCharStart(2), 0);
    EXPECT_EQ(s.previousCharStart(99), 2);
    EXPECT_EQ(s.previousCharStart(0), -1);

    // The two byte rules disagree on stray bytes, as they are meant to.
    UTF8String stray(std::string("\x80", 1));
    // length() does not count the lone continuation byte, but decodeAt still returns it as a
    // value.
    EXPECT_EQ(stray.length(), 0);
    EXPECT_EQ(stray.decodeAt(0), 0x80u);
    EXPECT_EQ(UTF8String("\xE9").decodeAt(0), 0xE9u);
    // charLength gives 1 for a continuation byte and for lead bytes such as 0xC1 and 0xF5, and 4
    // for 0xF4.
    EXPECT_EQ(UTF8String::charLength(0x80), 1);
    EXPECT_EQ(UTF8String::charLength(0xC1), 1);
    EXPECT_EQ(UTF8String::charLength(0xF5), 1);
    EXPECT_EQ(UTF8String::charLength(0xF4), 4);

    // A character cut short never reads past the end.
    EXPECT_EQ(UTF8String("\xE2\x82").decodeAt(0), 0xE2u);
    // Following bytes are combined without checking them.
    EXPECT_EQ(UTF8String("\xC3x").decodeAt(0), (0x3u << 6) | ('x' & 0x3Fu));
}

TEST(UTF8String, CountIsCachedUntilTheBytesChange)
{
    UTF8String s;
    // Each call that changes the bytes below must drop the cached count, so the next length()
    // recounts.
    EXPECT_EQ(s.length(), 0);
    s.append(UTF8String("ab"));
    EXPECT_EQ(s.length(), 2);
    s.appendChar(0x20AC);
    EXPECT_EQ(s.length(), 3);
    s.insert(1, UTF8String("\xC3\xA9"));
    EXPECT_EQ(s.bytes(), "a\xC3\xA9" "b\xE2\x82\xAC");
    EXPECT_EQ(s.length(), 4);
    s.replaceAll(UTF8String("\xC3\xA9"), UTF8String("xy"));
    // Replacing one two-byte character with two ASCII letters raises the count from 4 to 5.
    EXPECT_EQ(s.length(), 5);
    UTF8String copy;
    copy.assign(s);
    EXPECT_EQ(copy.length(), 5);
    // std::string plus UTF8String yields a UTF8String whose count is right immediately.
    UTF8String joined = std::string("a") + UTF8String("\xC3\xA9");
    EXPECT_EQ(joined.bytes(), "a\xC3\xA9");
    EXPECT_EQ(joined.length(), 2);
    // Replacing text that holds the searched text ends.
    UTF8String grow("aa");
    // Each original "a" is replaced once, so "aa" becomes "aaaa".
    grow.replaceAll(UTF8String("a"), UTF8String("aa"));
    EXPECT_EQ(grow.bytes(), "aaaa");
}

TEST(UTF8String, FromCodePoint)
{
    struct Case {
        uint32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {0x00, std::string(1, '\0')}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0xD800, "\xED\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x1FFFFF, "\xF7\xBF\xBF\xBF"}, {0x200000, ""},
    };
    // Values up to 0x1FFFFF are encoded by their length class, and surrogates such as 0xD800 get
    // no special handling. 0x200000 and above give an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(UTF8String::fromCodePoint(c.cp), c.bytes) << std::hex << c.cp;
}

TEST(UTF8String, SearchesAndSplits)
{
    UTF8String s("\xC3\xA9t\xC3\xA9 d\xC3\xA9j\xC3\xA0");
    // Searches return character indices, not byte offsets: "d" sits at byte 6 but at character 4.
    EXPECT_EQ(s.find(UTF8String("d")), 4);
    // A start index of 1 skips the match at 0 and finds the next one at character 2.
    EXPECT_EQ(s.find(UTF8String("\xC3\xA9"), 1), 2);
    EXPECT_EQ(s.find(UTF8String("z")), UTF8String::npos);
    EXPECT_EQ(s.findFirstOf(UTF8String("j\xC3\xA0")), 6);
    EXPECT_EQ(s.findLastOf(UTF8String("\xC3\xA9")), 5);
    // findLastOf searches backwards from its start index, so a start of 4 finds index 2 instead of
    // 5.
    EXPECT_EQ(s.findLastOf(UTF8String("\xC3\xA9"), 4), 2);
    EXPECT_EQ(s.findFirstOf(UTF8String("q")), UTF8String::npos);

    // mid and substr take a character start and a count. A count past the end stops at the end,
    // and a start past the end gives an empty string.
    EXPECT_EQ(s.mid(4, 2).bytes(), "d\xC3\xA9");
    EXPECT_EQ(s.substr(6, 50).bytes(), "j\xC3\xA0");
    EXPECT_EQ(s.mid(40, 2).bytes(), "");
    EXPECT_EQ(s.substr(40, 2).bytes(), "");
}

TEST(UTF8String, TrimAndSplit)
{
    UTF8String t("\xC2\xA0\xE2\x80\x82 \tword\t \xC2\xA0");
    UTF8String front = t;
    // trim(false) strips only the front and trim(true) strips both ends. The leading run includes
    // multi-byte characters, so more than ASCII whitespace is removed.
    front.trim(false);
    EXPECT_EQ(front.bytes(), "word\t \xC2\xA0");
    t.trim(true);
    EXPECT_EQ(t.bytes(), "word");
    EXPECT_EQ(t.length(), 4);
    UTF8String blank(" \t ");
    blank.trim(true);
    EXPECT_TRUE(blank.empty());

    KbVector<UTF8String> parts;
    // With true, the empty piece between the two commas is kept, while the trailing comma adds
    // nothing: three parts. With false, empty pieces are dropped, so "a,,b,c" also gives three.
    UTF8String("a,,b,").split(UTF8String(","), parts, true);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1].bytes(), "");
    parts.clear();
    UTF8String("a,,b,c").split(UTF8String(","), parts, false);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[2].bytes(), "c");
}

TEST(UTF8String, IllFormedSequencesAreReplaced)
{
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"Bob\xC3", "Bob" + R},                       // a lone lead byte at the end
        {"\xC3<", R + "<"},                             // it does not swallow what follows
        {"\xE2\x82", R},                               // one cut character is one replacement
        {"\xE2\x82x\xF0\x9F\x98", R + "x" + R},
        {"\x80\xBF", R + R},                           // stray continuation bytes
        {"\xC0\xAF", R + R},                           // an overlong form
        {"\xE0\x80\xAF", R + R + R},
        {"\xED\xA0\x80", R + R + R},                    // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},           // above U+10FFFF
        {"\xF5\xFF\xFE", R + R + R},
        {"\xEF\xBF\xBD", R},                           // U+FFFD itself is valid
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},        // U+10FFFF
    };
    for (const Case& c : cases) {
        // A truncated but otherwise valid start counts as one replacement. A lead byte whose next
        // byte is out of range (overlong, surrogate or above the top code point) is replaced
        // alone, and each byte after it separately.
        EXPECT_EQ(UTF8String::validated(c.in), c.out) << c.in;
        // isValid holds exactly when validation leaves the text unchanged, and validated output is
        // always valid.
        EXPECT_EQ(UTF8String::isValid(c.in), c.in == c.out) << c.in;
        EXPECT_TRUE(UTF8String::isValid(UTF8String::validated(c.in))) << c.in;
    }
}

TEST(UTF8Iterator, WalksByTheLengthRule)
{
    // Five bytes: 'a', a two-byte character, a stray continuation byte and 'z'.
    UTF8String s(std::string("a\xC3\xA9\x80z", 5));
    UTF8Iterator it(s);
    EXPECT_EQ(it.codePoint(), 'a');
    EXPECT_TRUE(it.next());
    EXPECT_EQ(it.codePoint(), 0xE9u);
    EXPECT_EQ(it.charLength(), 2);
    EXPECT_TRUE(it.next());
    EXPECT_EQ(it.codePoint(), 0x80u); // the stray byte is a character here
    EXPECT_TRUE(it.next());
    EXPECT_EQ(it.codePoint(), 'z');
    EXPECT_FALSE(it.next());

    // The second constructor argument is a character index under the iterator's rule, where the
    // stray byte counts: index 3 is 'z' at byte 4. Past the end, and on an empty string,
    // codePoint() is 0.
    EXPECT_EQ(UTF8Iterator(s, 3).codePoint(), 'z');
    EXPECT_EQ(UTF8Iterator(s, 3).byteOffset(), 4);
    EXPECT_EQ(UTF8Iterator(s, 9).codePoint(), 0u);
    EXPECT_EQ(UTF8Iterator(UTF8String(), 0).codePoint(), 0u);
}

TEST(WideText, Conversions)
{
    EXPECT_EQ(Kb2::utf8ToWide("caf\xC3\xA9"), L"caf\u00E9");
    EXPECT_EQ(Kb2::utf8ToWide(std::string("a\0b", 3)), L"a"); // ends at the first zero
    EXPECT_EQ(Kb2::wideToUtf8(L"\u20AC1").bytes(), "\xE2\x82\xAC" "1");
    // The UTF8String returned by wideToUtf8 counts characters, so its length is 2 for four bytes.
    EXPECT_EQ(Kb2::wideToUtf8(L"\u20AC1").length(), 2);
    EXPECT_EQ(Kb2::ansiToUtf8("plain").bytes(), "plain");
}

TEST(CaseMapping, FullLowerCaseForms)
{
    EXPECT_EQ(Kb2::toLowerCase('A'), "a");
    EXPECT_EQ(Kb2::toLowerCase('a'), "a");
    // A full lower-case form can be longer than one code point, as here. Already lower-case input
    // maps to itself, and 0 gives an empty string.
    EXPECT_EQ(Kb2::toLowerCase(0x130), "i\xCC\x87");
    EXPECT_EQ(Kb2::toLowerCase(0xC9), "\xC3\xA9");
    EXPECT_EQ(Kb2::toLowerCase(0xE9), "\xC3\xA9");
    EXPECT_EQ(Kb2::toLowerCase(0x10400), "\xF0\x90\x90\xA8");
    EXPECT_EQ(Kb2::toLowerCase(0), "");
    // The table is sorted, so the search finds every record.
    for (int i = 0; Kb2::g_lowerCaseTable[i].upper != 0; ++i) {
        if (Kb2::g_lowerCaseTable[i + 1].upper != 0) {
            EXPECT_LT(Kb2::g_lowerCaseTable[i].upper, Kb2::g_lowerCaseTable[i + 1].upper);
        }
        EXPECT_EQ(Kb2::toLowerCase(Kb2::g_lowerCaseTable[i].upper),
                  UTF8String::fromCodePoint(Kb2::g_lowerCaseTable[i].lower[0]) +
                      (Kb2::g_lowerCaseTable[i].lower[1] ? UTF8String::fromCodePoint(Kb2::g_lowerCaseTable[i].lower[1]) : ""));
    }
}
