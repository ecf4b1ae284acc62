/*
 * Converts between numbers and text and edits strings. Float formatting and reading both use one
 * "C" locale created on first use. Formatting switches the calling thread to that locale for the
 * duration of the call. Reading passes the locale to strtof_l and strtod_l, so the locale in
 * effect does not matter. Integer parsing has a lenient form that wraps to 32 bits and a strict
 * form that rejects anything but a whole number that fits.
 */
#include "engine/core/StringConversion.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Kb2 {

namespace {

locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for its lifetime.
struct CLocaleScope {
    CLocaleScope() : previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous); }
    locale_t previous;
};

int32_t wrap32(unsigned long long value)
{
    // Keeps the low 32 bits and reads them as signed: 0xFFFFFFFF gives -1 and 0x100000001 gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t hexAfter(const std::string& text, std::size_t prefixLength)
{
    const char* start = text.c_str() + prefixLength;
    char* end = nullptr;
    unsigned long long value = std::strtoull(start, &end, 16);
    // No hexadecimal digit after the prefix, as in "#" or "0xZ", gives 0.
    if (end == start)
        return 0;
    return wrap32(value);
}

} // namespace

int32_t stringToInt(const std::string& text)
{
    if (text.empty())
        return 0;
    if (text[0] == '#')
        return hexAfter(text, 1);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return hexAfter(text, 2);
    // strtoll stops at the first character that is not a digit, so "12abc" gives 12.
    return wrap32(static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10)));
}

bool stringToIntChecked(const std::string& text, int32_t& out)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    // An empty or all-blank text has nothing to read.
    if (begin == std::string::npos)
        return false;
    const std::string number = text.substr(begin, end - begin + 1);
    std::size_t digits = 0;
    bool hex = false;
    if (number[0] == '#') {
        digits = 1;
        hex = true;
    } else if (number.size() >= 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        digits = 2;
        hex = true;
    } else if (number[0] == '-' || number[0] == '+') {
        digits = 1;
    }
    // A bare prefix or sign such as "#", "0x" or "-" has no digits.
    if (digits == number.size())
        return false;
    unsigned long long value = 0;
    for (std::size_t i = digits; i < number.size(); ++i) {
        const char c = number[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after every digit, so value stays far from 64-bit overflow. This also limits
        // hexadecimal to 8 significant digits, with any number of leading zeros.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        out = wrap32(value);
        return true;
    }
    const bool negative = number[0] == '-';
    // The negative side allows one more: "-2147483648" passes and "2147483648" fails.
    if (value > (negative ? 2147483648ull : 2147483647ull))
        return false;
    // Negating in long long first keeps -2147483648 representable before the narrowing.
    out = negative ? static_cast<int32_t>(-static_cast<long long>(value)) : static_cast<int32_t>(value);
    return true;
}

std::string intToString(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

std::string intToHexString(uint32_t value, int width)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    std::string digits(buffer);
    // Zero-padded to any width, as "%0<width>X" pads.
    if (width > 0 && static_cast<size_t>(width) > digits.size())
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

std::string floatToString(float value)
{
    return formatFloat("%.2f", value);
}

std::string pointerToString(const void* address)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return buffer;
}

std::string millisecondsToString(uint32_t milliseconds)
{
    uint32_t hours = milliseconds / 3600000u;
    uint32_t minutes = (milliseconds % 3600000u) / 60000u;
    uint32_t seconds = (milliseconds % 3600000u % 60000u) / 1000u;
    char buffer[48];
    // For example, 3723000 ms is 1 h, 2 min and 3 s and gives "1:2:03", while 63000 ms gives
    // "1:03".
    if (hours != 0)
        std::snprintf(buffer, sizeof buffer, "%u:%u:%02u", hours, minutes, seconds);
    else
        std::snprintf(buffer, sizeof buffer, "%u:%02u", minutes, seconds);
    return buffer;
}

void splitString(const std::string& text, const std::string& separator, KbVector<std::string>& out)
{
    // With an empty separator there is nothing to split on, so the whole text is one piece.
    if (separator.empty()) {
        if (!text.empty())
            out.pushBack(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find(separator, start);
        std::size_t end = found == std::string::npos ? text.size() : found;
        // Empty runs from adjacent, leading or trailing separators are dropped: "a,,b," split on
        // "," gives "a" and "b".
        if (end > start)
            out.pushBack(text.substr(start, end - start));
        if (found == std::string::npos)
            break;
        start = found + separator.size();
    }
}

bool replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return false;
    bool replaced = false;
    if (to.find(from) != std::string::npos) {
        // Restarting at the beginning would never end: one pass, left to right.
        std::size_t position = 0;
        while ((position = text.find(from, position)) != std::string::npos) {
            text.replace(position, from.size(), to);
            // Moves past the inserted text so that it is not searched again: replacing "a" with
            // "aa" turns "aa" into "aaaa".
            position += to.size();
            replaced = true;
        }
        return replaced;
    }
    std::size_t position;
    while ((position = text.find(from)) != std::string::npos) {
        text.replace(position, from.size(), to);
        replaced = true;
    }
    return replaced;
}

std::string printableExcerpt(const std::string& text, std::size_t longest)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    // The excerpt never holds more than longest characters, and "..." marks that bytes were
    // dropped.
    return text.size() > longest ? out + "..." : out;
}

bool isNearlyEqual(float a, float b)
{
    // The tolerance is absolute and does not scale with the size of a or b.
    return std::fabs(a - b) <= 0.001f;
}

std::string formatFloat(const char* format, double value)
{
    CLocaleScope scope;
    char buffer[512];
    // Longer output is cut at 511 characters, and the format must take exactly one double.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

float scanFloat(const std::string& text)
{
    // No end pointer is kept, so text that is not a number gives 0 and any trailing characters are
    // ignored.
    float value = ::strtof_l(text.c_str(), nullptr, cLocale());
    return value;
}

double scanDouble(const std::string& text)
{
    return ::strtod_l(text.c_str(), nullptr, cLocale());
}

} // namespace Kb2
