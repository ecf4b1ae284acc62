/*
 * Table-driven checks of the free string conversion helpers. They cover lenient and checked
 * integer parsing, number, pointer and clock texts, splitting, replacing, locale-independent float
 * texts and printable excerpts. Most tests loop over a case array and stream the input into each
 * failure, so the failing row is visible. The locale test changes process-wide LC_NUMERIC state
 * and restores it before returning.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "engine/core/StringConversion.h"

TEST(StringConversionTest, StringToInt)
{
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"#ff", 255}, {"0x10", 16}, {"0X10", 16}, {"0", 0}, {"", 0}, {"-12abc", -12},
        {"#zz", 0}, {"#FFFFFFFF", -1}, {"#80000000", INT32_MIN}, {"  42", 42}, {"+7", 7},
        {"99999999999", static_cast<int32_t>(99999999999LL & 0xFFFFFFFF)}, {"0x", 0}, {"x1", 0},
    };
    // Lenient parsing: "#" or "0x"/"0X" selects hex, leading spaces and a sign are accepted,
    // reading stops at the first bad character, and text without digits gives 0. Larger values
    // keep only their low 32 bits: 99999999999 is masked with 0xFFFFFFFF, and "#FFFFFFFF" wraps to
    // -1.
    for (const Case& c : cases)
        EXPECT_EQ(Kb2::stringToInt(c.text), c.expected) << c.text;
}

TEST(StringConversionTest, NumberTexts)
{
    EXPECT_EQ(Kb2::intToString(-45), "-45");
    EXPECT_EQ(Kb2::intToHexString(255, 4), "00FF");
    EXPECT_EQ(Kb2::intToHexString(255, 0), "FF");
    EXPECT_EQ(Kb2::intToHexString(0xDEADBEEF, 8), "DEADBEEF");
    // A width of 0 or below adds no padding, while 40 and 200 pad with zeros to exactly that many
    // digits.
    EXPECT_EQ(Kb2::intToHexString(255, -3), "FF");
    EXPECT_EQ(Kb2::intToHexString(1, 40), std::string(39, '0') + "1");
    EXPECT_EQ(Kb2::intToHexString(0xABC, 200), std::string(197, '0') + "ABC") << "any width pads";
    EXPECT_EQ(Kb2::floatToString(0.5f), "0.50");
    // Two decimals are kept, so -2.125 shows as -2.12.
    EXPECT_EQ(Kb2::floatToString(-2.125f), "-2.12");

    // Full width, no leading zeros.
    const void* high = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x7F12AB3400ULL));
    EXPECT_EQ(Kb2::pointerToString(high), "0x7F12AB3400");
    EXPECT_EQ(Kb2::pointerToString(reinterpret_cast<const void*>(uintptr_t(0xA))), "0xA");

    struct Case {
        uint32_t ms;
        const char* text;
    } clocks[] = {{0, "0:00"}, {59999, "0:59"}, {65000, "1:05"}, {3723000, "1:2:03"}, {600000, "10:00"}};
    // The clock shows minutes and two-digit seconds, and adds an hour field once there are hours,
    // with the minutes then unpadded. Parts of a second are dropped. So 59999 ms is 0:59, and
    // 3723000 ms (1 h 2 min 3 s) is 1:2:03.
    for (const Case& c : clocks)
        EXPECT_EQ(Kb2::millisecondsToString(c.ms), c.text) << c.ms;

    // The tolerance lies somewhere between a difference of 0.0009 and one of 0.0021.
    EXPECT_TRUE(Kb2::isNearlyEqual(1.0f, 1.0009f));
    EXPECT_FALSE(Kb2::isNearlyEqual(1.0f, 1.0021f));
}

TEST(StringConversionTest, SplitDropsEmptyParts)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,,b", ",", {"a", "b"}}, {"a,", ",", {"a"}}, {",a", ",", {"a"}}, {"", ",", {}},
        {"one::two", "::", {"one", "two"}}, {"abc", "", {"abc"}},
    };
    // Empty pieces between, before or after separators are dropped. An empty separator keeps the
    // whole text as one part, and an empty text gives no parts.
    for (const Case& c : cases) {
        KbVector<std::string> out;
        Kb2::splitString(c.text, c.separator, out);
        // ASSERT ends the test on a size mismatch, so out[i] and c.parts[i] are only indexed when
        // they have the same length.
        ASSERT_EQ(out.size(), static_cast<int32_t>(c.parts.size())) << c.text;
        for (int32_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], c.parts[i]);
    }
}

TEST(StringConversionTest, ReplaceAll)
{
    std::string text = "a///b";
    // Replacing goes on until no "//" is left, so three slashes shrink to one. The return value
    // tells whether anything changed.
    EXPECT_TRUE(Kb2::replaceAll(text, "//", "/"));
    EXPECT_EQ(text, "a/b");
    EXPECT_FALSE(Kb2::replaceAll(text, "x", "y"));

    // A replacement holding the searched text, or an empty search, ends.
    text = "a.b.c";
    EXPECT_TRUE(Kb2::replaceAll(text, ".", ".."));
    EXPECT_EQ(text, "a..b..c");
    EXPECT_FALSE(Kb2::replaceAll(text, "", "x"));
    EXPECT_EQ(text, "a..b..c");
}

TEST(StringConversionTest, FloatTextsIgnoreTheLocale)
{
    // The locale name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // With a decimal-comma locale installed, the process switches to it the
    // way a script's os.setlocale would; the texts keep their point.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        // The loop stops at the first locale the system has. If none is installed, the checks
        // still run under the saved locale.
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    EXPECT_EQ(Kb2::formatFloat("%f", 1.5), "1.500000");
    EXPECT_EQ(Kb2::floatToString(1.5f), "1.50");
    EXPECT_FLOAT_EQ(Kb2::scanFloat("2.25"), 2.25f);
    // scanDouble skips leading space and stops at the trailing letter; text with no number at all
    // reads as 0.
    EXPECT_DOUBLE_EQ(Kb2::scanDouble(" -0.125x"), -0.125);
    EXPECT_EQ(Kb2::scanFloat("abc"), 0.0f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StringConversionTest, CheckedIntegersTakeOnlyWholeNumbersThatFit)
{
    const struct {
        const char* text;
        bool fits;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {" 42 ", true, 42},
        {"+7", true, 7},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"#FF", true, 255},
        {"0xFFFFFFFF", true, -1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999", false, 0},
        {"0x100000000", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"0x", false, 0},
        {"12 frames", false, 0},
        {"1e3", false, 0},
        {"4.5", false, 0},
    };
    for (const auto& c : cases) {
        // out starts at 99 so the check below can prove that a failed conversion leaves the target
        // untouched.
        int32_t out = 99;
        // The whole text, apart from surrounding spaces, must be one integer, so trailing words,
        // exponents and fractions fail. Decimal text must fit int32, while hex may use all 32
        // bits: 0xFFFFFFFF gives -1, but 0x100000000 fails.
        EXPECT_EQ(Kb2::stringToIntChecked(c.text, out), c.fits) << c.text;
        EXPECT_EQ(out, c.fits ? c.value : 99) << c.text;
    }
}

TEST(StringConversionTest, AnExcerptShowsPrintableTextCutShort)
{
    const struct {
        std::string text;
        std::size_t longest;
        std::string shown;
    } cases[] = {
        {"", 40, ""},
        {"1.3", 40, "1.3"},
        {std::string("a\tb\0c\xC3\xA9", 7), 40, "a?b?c??"},
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef..."},
        {std::string(41, 'x'), 40, std::string(40, 'x') + "..."},
    };
    // Every byte outside printable ASCII becomes one '?', which covers a tab, a zero and each byte
    // of a multi-byte character. Text longer than longest is cut to that many bytes and followed
    // by "...". Text of exactly that length is kept whole.
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, Kb2::printableExcerpt(c.text, c.longest)) << c.text;
}
