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
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t hexAfter(const std::string& text, std::size_t prefixLength)
{
    const char* start = text.c_str() + prefixLength;
    char* end = nullptr;
    unsigned long long value = std::strtoull(start, &end, 16);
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
    return wrap32(static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10)));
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
    if (hours != 0)
        std::snprintf(buffer, sizeof buffer, "%u:%u:%02u", hours, minutes, seconds);
    else
        std::snprintf(buffer, sizeof buffer, "%u:%02u", minutes, seconds);
    return buffer;
}

void splitString(const std::string& text, const std::string& separator, KbVector<std::string>& out)
{
    if (separator.empty()) {
        if (!text.empty())
            out.pushBack(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find(separator, start);
        std::size_t end = found == std::string::npos ? text.size() : found;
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

bool isNearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

std::string formatFloat(const char* format, double value)
{
    CLocaleScope scope;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

float scanFloat(const std::string& text)
{
    float value = ::strtof_l(text.c_str(), nullptr, cLocale());
    return value;
}

double scanDouble(const std::string& text)
{
    return ::strtod_l(text.c_str(), nullptr, cLocale());
}

} // namespace Kb2
